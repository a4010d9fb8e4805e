#pragma once

#include "pdf/InkDrawing.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <optional>

// A drawn comment's drawing as a picture: rendered for the size it is displayed at times the
// screen's device pixel ratio, never more than maxPixels (then scaled down evenly), fitted with its
// aspect kept. A null image when the bytes do not decode or the drawing is empty.
namespace SketchPreview {

inline constexpr qint64 maxPixels = 2048LL * 2048LL;

QImage render(const QByteArray& inkJson, const QSizeF& displayed, qreal devicePixelRatio,
              qint64 pixelCap = maxPixels);

// What the drawing covers in its own points (its strokes' widths included), when it covers more
// than 1 pt each way: a drawing worth showing. Nothing otherwise.
std::optional<QRectF> coveredArea(const InkDrawing& drawing);

} // namespace SketchPreview
