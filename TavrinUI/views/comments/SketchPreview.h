#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <optional>

// A drawn comment's drawing as a picture: rendered for the size it is displayed at times the
// screen's device pixel ratio, never more than maxPixels (then scaled down evenly), fitted with its
// aspect kept. A null image when the bytes do not decode or the drawing is empty.
namespace SketchPreview {

inline constexpr qint64 maxPixels = 2048LL * 2048LL;

QImage render(const QByteArray& inkJson, const QSizeF& displayed, qreal devicePixelRatio,
              qint64 pixelCap = maxPixels);

// The size in points of what the drawing covers (its strokes' widths included), when the bytes
// decode and it covers more than 1 pt each way: a drawing worth showing. Nothing otherwise.
std::optional<QSizeF> drawnSize(const QByteArray& inkJson);

} // namespace SketchPreview
