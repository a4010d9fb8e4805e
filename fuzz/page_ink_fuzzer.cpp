// A page's ink as synced or stored, and the colour texts it carries: decoding never crashes, stays
// within its limits, and what decodes writes back to the same ink and paints quickly (the run's
// time-out is the bound).
#include "FuzzInput.h"
#include "pdf/ColorHex.h"
#include "pdf/InkDrawing.h"
#include "pdf/InkPainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    (void)colorFromHex(QString::fromUtf8(input.left(64)));
    auto drawing = InkDrawing::fromJson(input);
    if (!drawing)
        return 0;
    for (const InkStroke& stroke : drawing->strokes) {
        fuzz::require(stroke.width >= 0 && stroke.width <= InkDrawing::maxStrokeWidth);
        for (const QPointF& point : stroke.points)
            fuzz::require(std::abs(point.x()) <= InkDrawing::maxCoordinate &&
                          std::abs(point.y()) <= InkDrawing::maxCoordinate);
        (void)colorFromHex(stroke.colorHex);
    }
    // A page shown at twice its size, as the reader's zoom may.
    QImage page(612, 792, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    InkPainter::paint(painter, drawing->strokes, QTransform::fromScale(2, 2), 2);
    painter.end();
    const QByteArray written = drawing->toJson();
    auto again = InkDrawing::fromJson(written);
    fuzz::require(again && again->toJson() == written);
    return 0;
}
