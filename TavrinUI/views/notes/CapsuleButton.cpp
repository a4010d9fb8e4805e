#include "CapsuleButton.h"

#include "appearance/WindowAppearance.h"
#include "icons/SystemIcons.h"
#include "text/MnemonicText.h"
#include "text/PlainText.h"

#include <QPainter>
#include <QPainterPath>

CapsuleButton::CapsuleButton(const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent), m_look(std::move(look)) {
    setText(MnemonicText::escaped(text));
    QFont font = m_look.font;
    if (m_look.letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, m_look.letterSpacing);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString CapsuleButton::shownText() const {
    const QString shown = MnemonicText::shown(text());
    return m_look.upperCase ? shown.toUpper() : shown;
}

QSize CapsuleButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(shownText()) + 2 * m_look.horizontalInset;
    if (!m_look.systemImage.isEmpty())
        width += m_look.imageSize + 4;
    return {width, std::max(metrics.height(), m_look.imageSize) + 2 * m_look.verticalInset};
}

QColor CapsuleButton::inkColor() const {
    if (!m_look.backdrop)
        return m_look.color;
    QColor fill = m_look.color;
    fill.setAlphaF(m_look.fillOpacity);
    // A little over 4.5: the strokes of text this small never cover a whole pixel, so what is drawn
    // reads a shade weaker than the colour itself.
    return AdaptiveColor::readableOn(m_look.color, AdaptiveColor::over(fill, *m_look.backdrop), 4.7);
}

void CapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    QColor fill = m_look.color;
    fill.setAlphaF(isDown() ? std::min(1.0, m_look.fillOpacity * 2) : m_look.fillOpacity);
    painter.fillPath(capsule, fill);
    const QColor ink = inkColor();
    int x = m_look.horizontalInset;
    if (!m_look.systemImage.isEmpty()) {
        const QPixmap image =
            SystemIcons::tinted(m_look.systemImage, m_look.imageSize, ink, devicePixelRatioF());
        painter.drawPixmap(QPoint(x, (height() - m_look.imageSize) / 2), image);
        x += m_look.imageSize + 4;
    }
    painter.setPen(ink);
    painter.setFont(font());
    if (m_look.systemImage.isEmpty())
        painter.drawText(rect(), Qt::AlignCenter, shownText());
    else
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

PictogramButton::PictogramButton(const QString& systemImage, int size, const QColor& color,
                                 const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), m_systemImage(systemImage), m_size(size), m_color(color) {
    setAccessibleName(accessibleName);
    setToolTip(PlainText::toolTip(accessibleName));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PictogramButton::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void PictogramButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = m_color;
    if (isDown())
        color = color.darker(140);
    const QPixmap image = SystemIcons::tinted(m_systemImage, m_size, color, devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - m_size) / 2, (height() - m_size) / 2), image);
}
