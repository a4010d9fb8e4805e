#include "InkPainter.h"

#include "pdf/ColorHex.h"

#include <QPainter>
#include <QPainterPath>

namespace InkPainter {

namespace {

constexpr double kMinStepSquared = 0.25 * 0.25;

} // namespace

void paint(QPainter& painter, const QList<InkStroke>& strokes, const QTransform& toDevice,
           double widthScale) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const InkStroke& stroke : strokes) {
        if (stroke.points.size() < 2)
            continue;
        QColor color = colorFromHex(stroke.colorHex);
        painter.save();
        if (stroke.drawsAsHighlighter()) {
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            color.setAlphaF(highlighterAlpha);
        }
        painter.setPen(QPen(color, stroke.width * widthScale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Points closer than a quarter of a device pixel to the last one drawn add nothing to see
        // but cost the stroker and the rasterizer as much as any other: they are passed over.
        QPointF last = toDevice.map(stroke.points.first());
        QPainterPath path(last);
        const qsizetype final = stroke.points.size() - 1;
        for (qsizetype i = 1; i <= final; ++i) {
            const QPointF point = toDevice.map(stroke.points[i]);
            const QPointF step = point - last;
            if (i < final && QPointF::dotProduct(step, step) < kMinStepSquared)
                continue;
            path.lineTo(point);
            last = point;
        }
        painter.drawPath(path);
        painter.restore();
    }
    painter.restore();
}

} // namespace InkPainter
