#include "InkPainter.h"

#include "pdf/ColorHex.h"

#include <QPainter>
#include <QPainterPath>

namespace InkPainter {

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
        QPainterPath path(toDevice.map(stroke.points.first()));
        for (qsizetype i = 1; i < stroke.points.size(); ++i)
            path.lineTo(toDevice.map(stroke.points[i]));
        painter.drawPath(path);
        painter.restore();
    }
    painter.restore();
}

} // namespace InkPainter
