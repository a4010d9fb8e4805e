#include "ToneLabel.h"

#include "appearance/WindowAppearance.h"

#include <QApplication>
#include <QEvent>

ToneLabel::ToneLabel(const QString& text, Tone tone, QWidget* parent) : QLabel(parent), m_tone(tone) {
    setTextFormat(Qt::PlainText);
    setText(text);
    applyColor();
}

void ToneLabel::setTone(Tone tone) {
    m_tone = tone;
    applyColor();
}

void ToneLabel::setFixedColor(const QColor& color) {
    m_fixed = color;
    m_tone = Tone::Fixed;
    applyColor();
}

void ToneLabel::setLineSpacing(qreal spacing) {
    // QLabel has no line spacing of its own; a plain-text label keeps its text safe by escaping it
    // into a paragraph with the extra leading.
    const QString plain = textFormat() == Qt::PlainText ? text() : QString();
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<p style=\"margin:0; line-height:%1px;\">%2</p>")
                .arg(QFontMetricsF(font()).height() + spacing)
                .arg(plain.toHtmlEscaped()));
}

ToneLabel::Measured ToneLabel::measured() const {
    return {text(),
            font(),
            textFormat(),
            wordWrap(),
            alignment(),
            margin(),
            indent(),
            frameWidth(),
            maximumWidth(),
            contentsMargins(),
            layoutDirection(),
            textInteractionFlags(),
            logicalDpiY()};
}

int ToneLabel::heightForWidth(int width) const {
    Measured now = measured();
    if (!m_measured || !(now == *m_measured)) {
        m_measured = std::move(now);
        m_heights.fill({-1, 0});
    }
    for (const auto& [known, height] : m_heights)
        if (known == width && width >= 0)
            return height;
    const int height = QLabel::heightForWidth(width);
    m_heights[m_nextHeight] = {width, height};
    m_nextHeight = (m_nextHeight + 1) % m_heights.size();
    return height;
}

void ToneLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColor();
}

void ToneLabel::applyColor() {
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    QColor color;
    switch (m_tone) {
    case Tone::Primary:
        color = AdaptiveColor::label(inherited);
        break;
    case Tone::Secondary:
        color = AdaptiveColor::secondaryLabel(inherited);
        break;
    case Tone::Tertiary:
        color = AdaptiveColor::tertiaryLabel(inherited);
        break;
    case Tone::Fixed:
        color = m_fixed;
        break;
    }
    if (palette().color(QPalette::WindowText) == color && palette().color(QPalette::Text) == color)
        return;
    m_applying = true;
    QPalette own = palette();
    own.setColor(QPalette::WindowText, color);
    own.setColor(QPalette::Text, color);
    setPalette(own);
    m_applying = false;
}
