#include "links/ModeCapsule.h"

#include <QPainter>
#include <QPainterPath>

ModeCapsule::ModeCapsule(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QColor ModeCapsule::outlineColor() {
    return QColor::fromRgbF(0.19f, 0.69f, 0.78f);
}

void ModeCapsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75); // the outline lies inside
    const qreal radius = outer.height() / 2;
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.92f);
    QPainterPath capsule;
    capsule.addRoundedRect(outer, radius, radius);
    painter.fillPath(capsule, material);
    painter.setPen(QPen(outlineColor(), 1.5));
    painter.drawPath(capsule);
}
