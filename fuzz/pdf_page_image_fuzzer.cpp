// The finder of a scanned page's one JPEG image, which runs on every page of an opened PDF before its
// render, and the quick image drawn from what it finds: the image's data decoded at a reduced scale.
#include "FuzzInput.h"
#include "pdfengine/PdfPageBox.h"
#include "pdfengine/PdfPageImage.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The image readers and painting need a GUI application.
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    PdfFileObjects objects(input);
    const PdfPageTree& tree = objects.tree();
    for (int page = 0; page < tree.pages.size() && page < 16; ++page) {
        std::optional<PdfPageImage> image = findPdfPageImage(objects, page);
        if (!image)
            continue;
        // What it finds lies within the file, and is a plain image of some size.
        fuzz::require(image->jpeg.data() >= input.constData() &&
                      image->jpeg.data() + image->jpeg.size() <= input.constData() + input.size());
        fuzz::require(image->size.width() > 0 && image->size.height() > 0);
        const PageGeometry geometry{tree.pages[page]};
        const QSize full = (geometry.displaySize() * 1.5).toSize().boundedTo(QSize(4000, 4000));
        const QImage quick = drawQuickPageImage(image->jpeg.toByteArray(), *image, geometry, full);
        fuzz::require(quick.isNull() || (quick.width() <= full.width() && quick.height() <= full.height()));
    }
    return 0;
}
