#pragma once

#include "pdfengine/PdfPageBox.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

// How one page maps between page space and display space.
// Page space: PDF user-space points, origin at the bottom-left, y up; stored geometry (quads, ink,
// anchors) lives here so that marks made on another device land on the same text.
// Display space: points of the page as shown, origin at its top-left, y down, turned by /Rotate and
// clipped to the crop box. The PDF view scales display space by its zoom.
struct PageGeometry {
    PdfPageBox box{QRectF(0, 0, 612, 792), 0};

    QSizeF displaySize() const;
    QTransform pageToDisplay() const;

    QPointF toDisplay(QPointF pagePoint) const { return pageToDisplay().map(pagePoint); }
    QPointF toPage(QPointF displayPoint) const;
    // Rectangles in page space are (x, y = lower edge, width, height); results are normalised.
    QRectF toDisplay(const QRectF& pageRect) const { return pageToDisplay().mapRect(pageRect); }
    QRectF toPage(const QRectF& displayRect) const;

    bool operator==(const PageGeometry&) const = default;
};
