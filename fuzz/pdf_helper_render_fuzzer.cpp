// Page rendering as the program does it, over mutated files: the file opened with the page helpers (its
// engine in a helper process of its own), its first page rendered at a small size and in part, its text
// read and searched. Whatever the engine does with the file (it hangs, crashes or grows), the program
// never crashes, every call ends within the call limit (each failed page then answers nothing), and
// every image that comes is the size asked for. Each input costs a helper's start: run it as
// `scripts/fuzz pdf_helper_render SECONDS -detect_leaks=0` (QtPdf keeps memory to the end).
#include "FuzzInput.h"
#include "pdfengine/PdfDocument.h"
#include "pdfengine/helper/PdfEngineHelpers.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <chrono>
#include <future>

namespace {

std::shared_ptr<PdfEngineHelpers>& helpers() {
    static std::shared_ptr<PdfEngineHelpers> made;
    return made;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.*=false"));
    PdfEngineHelperSettings settings;
    settings.callLimit = std::chrono::seconds(2);
    helpers() = PdfEngineHelpers::make(settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // The calls wait for their helper on another thread, as a renderer's worker does; this one keeps
    // the time limits.
    auto done = std::async(std::launch::async, [input] {
        auto document = PdfDocument::open(input, nullptr, helpers());
        if (!document)
            return;
        const int pages = std::min(document->pageCount(), 2);
        for (int page = 0; page < pages; ++page) {
            const QSize size = (document->geometry(page).displaySize() / 4).toSize().boundedTo({400, 400});
            if (size.isEmpty())
                continue;
            const QImage whole = document->render(page, size);
            fuzz::require(whole.isNull() || whole.size() == size);
            const QRect part(0, 0, size.width(), size.height() / 2);
            const QImage half = document->render(page, size, part);
            fuzz::require(half.isNull() || half.size() == part.size());
            document->textRun(page, 0, document->characterCount(page));
            document->find(QStringLiteral("the"), page);
            // A failed page is never asked of the engine again.
            if (document->pageFailed(page))
                fuzz::require(document->render(page, size).isNull());
        }
        document->releaseSearch();
    });
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents();
    done.get();
    return 0;
}
