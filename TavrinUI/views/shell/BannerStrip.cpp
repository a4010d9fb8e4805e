#include "BannerStrip.h"

#include "appearance/WindowAppearance.h"

#include <QPainter>

BannerStrip::BannerStrip(QColor light, QColor dark, qreal alpha, QWidget* parent)
    : QWidget(parent), m_light(light), m_dark(dark), m_alpha(alpha) {}

void BannerStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor tint = palette().color(QPalette::Window).lightness() < 128 ? m_dark : m_light;
    tint.setAlphaF(m_alpha);
    painter.fillRect(rect(), tint);
    painter.fillRect(QRect(0, height() - 1, width(), 1), AdaptiveColor::separator(palette()));
}
