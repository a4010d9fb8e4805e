#pragma once

#include "pdf/InkStroke.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QTransform>

class QPainter;

// A drawing painted once into images, so that showing it costs two image draws however many points
// it has. Painted over an opaque page, ink leaves each pixel as page × multiply + add (pens are laid
// over it, highlighters multiplied with it, and any mix of the two is of that form), so the ink is
// painted onto white and onto black and kept as the difference (multiply) and the ink on black (add).
// Painting works off the GUI thread: render() is made for a pool thread.
struct InkImage {
    QImage multiply;
    QImage add;
    QPointF at;      // where the images' top-left lies, in the widget's coordinates at `zoom`
    double zoom = 0; // the zoom it was painted at
    qreal devicePixelRatio = 1;

    bool isEmpty() const { return multiply.isNull(); }

    // Images at most this many pixels: a larger area (a high zoom) is painted at a lower resolution
    // and enlarged.
    static constexpr qint64 maxPixels = 4'000'000;

    // `toWidget` maps stroke points to the widget's coordinates, whose area is `size`; widths scale by
    // `zoom`. The images cover only what the ink changes.
    static InkImage render(const QList<InkStroke>& strokes, const QTransform& toWidget, double zoom,
                           QSize size, qreal devicePixelRatio);

    // Over what the painter has painted so far (an opaque page), the widget's zoom being `zoom`.
    void paint(QPainter& painter, double zoom) const;
};
