// One whole process that reads the engine's own text of every page of a PDF as the program does: the
// document opened as the program opens it (PdfDocument), then PageTextReading with the program's text
// helpers (tavrin-pdf-text beside the program), exit once every page has come. Timed by pdf_text_bench.
//   pdf_text_read FILE [--cache=DIR] [--normal-priority] [--helpers=N]
// Prints "pages P read R helpers H helper_peak_kb K self_peak_kb S".

#include "pdfengine/PdfDocument.h"
#include "pdfengine/text/PageTextCache.h"
#include "pdfengine/text/PageTextReading.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <memory>

namespace {

long selfPeakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QString path, cacheFolder;
    TextHelperSettings settings;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--cache=")))
            cacheFolder = argument.mid(8);
        else if (argument == QLatin1String("--normal-priority"))
            settings.niceness = 0;
        else if (argument.startsWith(QLatin1String("--helpers=")))
            settings.maxHelpers = argument.mid(10).toInt();
        else
            path = argument;
    }
    auto loaded = PdfDocument::load(path);
    if (!loaded) {
        fprintf(stderr, "%s does not open\n", qPrintable(path));
        return 1;
    }
    const std::shared_ptr<PdfDocument> document(std::move(loaded).value());
    const int pages = document->pageCount();
    auto helpers = std::make_shared<TextHelperPool>(settings);
    std::shared_ptr<PageTextCache> cache;
    if (!cacheFolder.isEmpty())
        cache = std::make_shared<PageTextCache>(cacheFolder, QStringLiteral("benchmark"));
    PageTextReading texts(helpers, cache, document);
    QObject::connect(&texts, &PageTextReading::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    texts.start();
    app.exec();
    printf("pages %d read %d helpers %d helper_peak_kb %ld self_peak_kb %ld\n", pages, texts.pagesRead(),
           helpers->started(), helpers->peakHelperMemoryKb(), selfPeakKb());
    return 0;
}
