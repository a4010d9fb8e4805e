#include "pdfengine/PageOnPaper.h"

#include <QPainter>

namespace {

// x / 255, exact for every x below 65535, in shifts and adds that the compiler can spread over lanes.
constexpr quint32 divideBy255(quint32 x) {
    return (x + 1 + (x >> 8)) >> 8;
}

} // namespace

void layPageOnPaper(const QImage& drawn, uchar* out, qsizetype bytesPerLine) {
    const int width = drawn.width();
    const int height = drawn.height();
    if (drawn.format() != QImage::Format_ARGB32) {
        QImage paper(out, width, height, bytesPerLine, QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, drawn);
        return;
    }
    // Without branches, so that the compiler can work on several pixels at once: a transparent pixel
    // gives white and an opaque one itself, as the blend does anyway.
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const quint32*>(drawn.constScanLine(y));
        auto* to = reinterpret_cast<quint32*>(out + y * bytesPerLine);
        for (int x = 0; x < width; ++x) {
            const quint32 pixel = from[x];
            const quint32 alpha = pixel >> 24;
            const quint32 paper = 255 * (255 - alpha) + 127;
            const quint32 red = divideBy255(((pixel >> 16) & 0xFF) * alpha + paper);
            const quint32 green = divideBy255(((pixel >> 8) & 0xFF) * alpha + paper);
            const quint32 blue = divideBy255((pixel & 0xFF) * alpha + paper);
            to[x] = 0xFF000000u | (red << 16) | (green << 8) | blue;
        }
    }
}
