/*
 * Implements the statute screen's shared colours and painted widgets. Each colour picks a light or
 * dark value by testing the palette with AdaptiveColor::isDark. The widgets look their colours up
 * on every paint, so they follow palette changes without being rebuilt.
 */
#include "ActsStyle.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"

#include <QPainter>
#include <QPainterPath>

namespace ActsStyle {

QColor accent(const QPalette& palette) {
    // Reads the Active group, so the accent does not change when the window loses focus.
    return palette.color(QPalette::Active, QPalette::Highlight);
}

QColor secondaryBackground(const QPalette& palette) {
    return AdaptiveColor::isDark(palette) ? QColor(0x1C, 0x1C, 0x1E) : QColor(0xF2, 0xF2, 0xF7);
}

QColor tertiaryFill(const QPalette& palette) {
    // The same grey in both looks; only the alpha changes, 61 in dark and 31 in light.
    return AdaptiveColor::isDark(palette) ? QColor(118, 118, 128, 61) : QColor(118, 118, 128, 31);
}

QColor secondaryFill(const QPalette& palette) {
    return AdaptiveColor::isDark(palette) ? QColor(120, 120, 128, 82) : QColor(120, 120, 128, 41);
}

void Backdrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_fill == Fill::SystemBackground ? AdaptiveColor::systemBackground(palette())
                                                              : secondaryBackground(palette()));
}

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    // Fixes only the thickness across the line at 1. The length comes from the layout.
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AdaptiveColor::separator(palette()));
}

Badge::Badge(QWidget* parent) : QLabel(parent) {
    QFont font = designFont(9, QFont::Bold);
    // Spaces the small upper-case letters 0.5 apart.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    setFont(font);
    setTextFormat(Qt::PlainText);
    setContentsMargins(6, 2, 6, 2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::setLabel(const QString& label) {
    setText(label.toUpper());
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(shape, tertiaryFill(palette()));
    painter.setFont(font());
    painter.setPen(AdaptiveColor::secondaryLabel(palette()));
    // The text is drawn here instead of by QLabel, centred in contentsRect so the 6 and 2 margins
    // stay as padding inside the fill.
    painter.drawText(contentsRect(), Qt::AlignCenter, text());
}

} // namespace ActsStyle
