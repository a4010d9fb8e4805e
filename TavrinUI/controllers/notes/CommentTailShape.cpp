/*
 * Builds a speech-bubble outline from one rectangle: body() takes the tail's strip off the left,
 * tail() sizes the tail to fit between the rounded corners, and path() adds both to one path.
 */
#include "CommentTailShape.h"

#include <algorithm>
#include <cmath>

QRectF CommentTailShape::body(const QRectF& rect) const {
    const double width = rect.width() - tailWidth;
    // NaN compares false, so it too becomes 0.
    return {rect.x() + tailWidth, rect.y(), width > 0 ? width : 0, rect.height()};
}

std::optional<QPolygonF> CommentTailShape::tail(const QRectF& rect) const {
    // The tail's half-height is capped so that its base stays clear of the corners: for a
    // rectangle 30 high, half is min(8, 15 − 12) = 3.
    const double half = std::min(tailHeight / 2, std::max(0.0, rect.height() / 2 - cornerRadius));
    if (!(half > 1))
        return std::nullopt;
    const double baseX = rect.x() + tailWidth + 0.5;
    const double midY = rect.center().y();
    return QPolygonF{{QPointF(baseX, midY - half), QPointF(rect.x(), midY), QPointF(baseX, midY + half)}};
}

QPainterPath CommentTailShape::path(const QRectF& rect) const {
    QPainterPath path;
    path.addRoundedRect(body(rect), cornerRadius, cornerRadius);
    if (const auto points = tail(rect)) {
        path.moveTo(points->at(0));
        path.lineTo(points->at(1));
        path.lineTo(points->at(2));
        path.closeSubpath();
    }
    return path;
}
