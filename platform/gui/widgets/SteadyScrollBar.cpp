#include "SteadyScrollBar.h"

#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

SteadyScrollBar::Look SteadyScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {.bar = option.rect,
            .thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            .atStart = option.sliderPosition <= option.minimum,
            .atEnd = option.sliderPosition >= option.maximum,
            .state = option.state};
}

void SteadyScrollBar::sliderChange(SliderChange change) {
    if (change == SliderOrientationChange) {
        m_shown.reset();
        QScrollBar::sliderChange(change);
        return;
    }
    const Look now = look();
    if (now == m_shown)
        return;
    m_shown = now;
    QScrollBar::sliderChange(change);
}

void SteadyScrollBar::paintEvent(QPaintEvent* event) {
    // Whatever asked for this paint (a resize, the pointer, the style), the bar now shows its look.
    m_shown = look();
    QScrollBar::paintEvent(event);
}
