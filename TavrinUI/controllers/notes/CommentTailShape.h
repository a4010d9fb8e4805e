#pragma once

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <optional>

// The outline of a comment card drawn as a speech bubble: a rounded body with a small tail on its
// left, vertically centred, whose tip is the middle of the left edge of the rectangle it fills
// (where the connector from the passage ends).
struct CommentTailShape {
    double cornerRadius = 12;
    double tailWidth = 7;
    double tailHeight = 16;

    // The body: the rectangle less the tail's strip on the left.
    QRectF body(const QRectF& rect) const;
    // The tail's three points (base top, tip, base bottom); none when there is no room for it. Its
    // base lies half a point inside the body so that no gap shows between them.
    std::optional<QPolygonF> tail(const QRectF& rect) const;
    // Body and tail as two closed subpaths.
    QPainterPath path(const QRectF& rect) const;

    bool operator==(const CommentTailShape&) const = default;
};
