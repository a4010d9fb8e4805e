// A page's ink as synced or stored, and the colour texts it carries: decoding never crashes, stays
// within its limits, and what decodes writes back to the same ink.
#include "FuzzInput.h"
#include "pdf/ColorHex.h"
#include "pdf/InkDrawing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    (void)colorFromHex(QString::fromUtf8(input.left(64)));
    auto drawing = InkDrawing::fromJson(input);
    if (!drawing)
        return 0;
    for (const InkStroke& stroke : drawing->strokes) {
        fuzz::require(stroke.width >= 0 && stroke.width <= InkDrawing::maxStrokeWidth);
        (void)colorFromHex(stroke.colorHex);
    }
    const QByteArray written = drawing->toJson();
    auto again = InkDrawing::fromJson(written);
    fuzz::require(again && again->toJson() == written);
    return 0;
}
