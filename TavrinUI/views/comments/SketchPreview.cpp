/*
 * Renders a drawing's ink JSON into an image, and measures what a drawing covers. render decodes
 * the drawing and picks a scale from the device pixel ratio, reduced evenly when the pixel count
 * would pass the cap. It then maps coveredRect into the image with the aspect kept and centred,
 * and paints the strokes with InkPainter. coveredArea uses the same rectangle to decide whether a
 * drawing is worth showing.
 */
#include "SketchPreview.h"

#include "pdf/InkDrawing.h"
#include "pdf/InkPainter.h"

#include <QPainter>
#include <cmath>

namespace {

// What the strokes cover, their widths included.
QRectF coveredRect(const InkDrawing& drawing) {
    // Each point becomes a 0.001-sized rectangle, because a zero-sized QRectF is null and united
    // would drop it.
    QRectF bounds;
    double widest = 0;
    for (const InkStroke& stroke : drawing.strokes) {
        for (const QPointF& p : stroke.points)
            bounds = bounds.isNull() ? QRectF(p, QSizeF(0.001, 0.001))
                                     : bounds.united(QRectF(p, QSizeF(0.001, 0.001)));
        widest = std::max(widest, stroke.width);
    }
    // The widest stroke's full width is added on every side. A drawing whose strokes hold no
    // points leaves bounds null.
    return bounds.adjusted(-widest, -widest, widest, widest);
}

} // namespace

namespace SketchPreview {

std::optional<QRectF> coveredArea(const InkDrawing& drawing) {
    if (drawing.strokes.isEmpty())
        return std::nullopt;
    const QRectF covered = coveredRect(drawing);
    // One tap of width 3 covers about 6 by 6 and is shown; a drawing whose only point has zero
    // width covers 0.001 and is not.
    if (!(covered.width() > 1 && covered.height() > 1))
        return std::nullopt;
    return covered;
}

QImage render(const QByteArray& inkJson, const QSizeF& displayed, qreal devicePixelRatio, qint64 pixelCap) {
    const auto drawing = InkDrawing::fromJson(inkJson);
    if (!drawing || drawing->strokes.isEmpty() || displayed.isEmpty())
        return {};
    qreal scale = std::max<qreal>(devicePixelRatio, 0.1);
    const double pixels = displayed.width() * displayed.height() * scale * scale;
    // Displayed at 3000 x 2000 with a ratio of 2, the image would hold 24,000,000 pixels against a
    // cap of 4,194,304. The scale becomes about 2 x 0.418 = 0.836, and the image 2508 x 1672.
    if (pixels > double(pixelCap))
        scale *= std::sqrt(double(pixelCap) / pixels);
    const QSize size(std::max(1, int(std::floor(displayed.width() * scale))),
                     std::max(1, int(std::floor(displayed.height() * scale))));

    const QRectF bounds = coveredRect(*drawing);
    const double fit = std::min(size.width() / bounds.width(), size.height() / bounds.height());
    QTransform toImage;
    // Centres the fitted drawing in whichever direction has room left over.
    toImage.translate((size.width() - bounds.width() * fit) / 2, (size.height() - bounds.height() * fit) / 2);
    toImage.scale(fit, fit);
    toImage.translate(-bounds.left(), -bounds.top());

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter is scoped so it ends before the image is given its ratio and returned.
        QPainter painter(&image);
        InkPainter::paint(painter, drawing->strokes, toImage, fit);
    }
    // The image then paints at the displayed size in logical pixels.
    image.setDevicePixelRatio(scale);
    return image;
}

} // namespace SketchPreview
