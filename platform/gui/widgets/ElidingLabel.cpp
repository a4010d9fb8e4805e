/*
 * Keeps the full text apart from the shown one and elides it again to the current width whenever
 * the text, the size or the font changes. The full text also feeds the tooltip and the size hint.
 */
#include "ElidingLabel.h"

#include "text/PlainText.h"

#include <QEvent>
#include <QFontMetrics>

ElidingLabel::ElidingLabel(const QString& text, Tone tone, QWidget* parent)
    : ToneLabel(QString(), tone, parent) {
    // An ignored width lets the layout give less than the text needs, which is what makes eliding
    // happen.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidingLabel::setFullText(const QString& text) {
    m_full = text;
    setToolTip(PlainText::toolTip(text));
    elide();
    updateGeometry();
}

QSize ElidingLabel::minimumSizeHint() const {
    return {0, QFontMetrics(font()).height()};
}

QSize ElidingLabel::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(m_full), QFontMetrics(font()).height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    ToneLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::changeEvent(QEvent* event) {
    ToneLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidingLabel::elide() {
    QString line = m_full;
    // Newlines become spaces so the text stays on one line.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setText(QFontMetrics(font()).elidedText(line, Qt::ElideRight, width()));
}
