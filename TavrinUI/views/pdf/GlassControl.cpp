#include "GlassControl.h"

#include <QPainter>

namespace GlassControl {

void paint(QPainter& painter, const QPainterPath& shape, const QPalette& palette, bool hovered,
           bool pressed) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.color(QPalette::Window);
    if (pressed)
        fill = fill.darker(112);
    else if (hovered)
        fill = fill.lighter(106);
    fill.setAlphaF(0.82);
    // A soft shadow below, so that the control floats over any page.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 28));
    painter.drawPath(shape.translated(0, 1.5));
    painter.setBrush(fill);
    QColor edge = palette.color(QPalette::Light);
    edge.setAlphaF(0.55);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
    painter.restore();
}

} // namespace GlassControl
