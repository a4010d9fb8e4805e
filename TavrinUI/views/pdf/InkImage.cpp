#include "InkImage.h"

#include "pdf/InkPainter.h"

#include <QPainter>
#include <cmath>

InkImage InkImage::render(const QList<InkStroke>& strokes, const QTransform& toWidget, double zoom,
                          QSize size, qreal devicePixelRatio) {
    InkImage result;
    result.zoom = zoom;
    result.devicePixelRatio = devicePixelRatio;
    const double area = double(size.width()) * size.height() * devicePixelRatio * devicePixelRatio;
    if (strokes.isEmpty() || !(area > 0))
        return result;
    const double scale = devicePixelRatio * std::min(1.0, std::sqrt(double(maxPixels) / area));
    const QSize pixels(std::max(1, int(std::ceil(size.width() * scale))),
                       std::max(1, int(std::ceil(size.height() * scale))));
    QImage onWhite(pixels, QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QImage onBlack(pixels, QImage::Format_RGB32);
    onBlack.fill(Qt::black);
    for (QImage* image : {&onWhite, &onBlack}) {
        QPainter painter(image);
        painter.scale(scale, scale);
        InkPainter::paint(painter, strokes, toWidget, zoom);
    }
    // multiply = on white - on black, kept where onWhite was; add = on black. Both are cut to the
    // pixels the ink changed.
    int left = pixels.width(), right = -1, top = pixels.height(), bottom = -1;
    for (int y = 0; y < pixels.height(); ++y) {
        auto* white = reinterpret_cast<QRgb*>(onWhite.scanLine(y));
        const auto* black = reinterpret_cast<const QRgb*>(onBlack.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb w = white[x];
            const QRgb b = black[x];
            if ((w & 0xFFFFFF) == 0xFFFFFF && (b & 0xFFFFFF) == 0)
                continue;
            white[x] = qRgb(std::max(0, qRed(w) - qRed(b)), std::max(0, qGreen(w) - qGreen(b)),
                            std::max(0, qBlue(w) - qBlue(b)));
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < left)
        return result;
    const QRect changed(QPoint(left, top), QPoint(right, bottom));
    result.multiply = onWhite.copy(changed);
    result.add = onBlack.copy(changed);
    result.multiply.setDevicePixelRatio(scale);
    result.add.setDevicePixelRatio(scale);
    result.at = QPointF(changed.topLeft()) / scale;
    return result;
}

void InkImage::paint(QPainter& painter, double widgetZoom) const {
    if (isEmpty() || !(zoom > 0))
        return;
    painter.save();
    const double scale = widgetZoom / zoom;
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.drawImage(at, multiply);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.drawImage(at, add);
    painter.restore();
}
