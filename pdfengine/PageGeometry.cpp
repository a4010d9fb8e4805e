/*
 * Maps between page space and display space from the crop box and the quarter turns. Each
 * direction uses one affine transform, and the toPage mappings invert it on every call.
 */
#include "pdfengine/PageGeometry.h"

QSizeF PageGeometry::displaySize() const {
    QSizeF size = box.cropBox.size();
    // An odd number of quarter turns swaps width and height.
    return box.quarterTurns % 2 ? size.transposed() : size;
}

QTransform PageGeometry::pageToDisplay() const {
    const double cx = box.cropBox.x(), cy = box.cropBox.y();
    const double cw = box.cropBox.width(), ch = box.cropBox.height();
    switch (box.quarterTurns) {
    case 1:
        return QTransform(0, 1, 1, 0, -cy, -cx);
    case 2:
        return QTransform(-1, 0, 0, 1, cx + cw, -cy);
    case 3:
        return QTransform(0, -1, -1, 0, cy + ch, cx + cw);
    // Any value of quarterTurns other than 1, 2 or 3 is treated as unturned.
    default:
        // Flips y, so the crop box's top-left corner (cx, cy + ch) maps to (0, 0).
        return QTransform(1, 0, 0, -1, -cx, cy + ch);
    }
}

QPointF PageGeometry::toPage(QPointF displayPoint) const {
    return pageToDisplay().inverted().map(displayPoint);
}

QRectF PageGeometry::toPage(const QRectF& displayRect) const {
    return pageToDisplay().inverted().mapRect(displayRect);
}
