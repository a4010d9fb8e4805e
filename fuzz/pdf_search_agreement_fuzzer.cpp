// The find bar never misses a hit QtPdf finds: over mutated files, with every page's text given as the
// engine reads it (what a helper process hands over), a page ruled out for a needle (a piece of the
// page's text as QtPdf reads it, in either case, or a phrase of its words with one space or two between)
// has no hit in QtPdf's search. QtPdf is reached as the program reaches it, through the engine's module.
// QtPdf keeps memory to the end, which the leak check would report: run it as
// `scripts/fuzz pdf_search_agreement SECONDS -detect_leaks=0`.
#include "FuzzInput.h"
#include "pdfengine/PdfDocument.h"
#include "pdfengine/PdfEngineDocument.h"
#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/PdfSearchWarningFilter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.*=false"));
    static const PdfSearchWarningFilter searchWarnings;
    return 0;
}

namespace {

constexpr int maxPages = 4;
constexpr int maxNeedlesPerPage = 120;
constexpr int maxPhrasesPerPage = 40;

// QtPdf's search stops the program on a needle ending in a space at the end of a page's text and on
// line ends: the find bar never asks for them.
bool searchable(const QString& needle) {
    return !needle.trimmed().isEmpty() && !needle.endsWith(QLatin1Char(' ')) &&
           !needle.contains(QLatin1Char('\n')) && !needle.contains(QLatin1Char('\r'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    auto document = PdfDocument::open(input);
    if (!document)
        return 0;
    auto engine = PdfEngineLibrary::makeDocument();
    fuzz::require(bool(engine));
    QBuffer buffer;
    buffer.setData(input);
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<PdfEngineDocument> raw = std::move(engine).value();
    if (raw->load(&buffer) != PdfEngineLoad::Loaded || raw->pageCount() != document->pageCount())
        return 0;
    std::unique_ptr<PdfEngineSearch> search = raw->makeSearch();
    for (int page = 0; page < document->pageCount() && page < maxPages; ++page) {
        const PdfEngineSelection all = raw->allText(page);
        const QString text = all.valid ? all.text : QString();
        document->setPageText(page, text);
        QSet<QString> needles;
        for (int length = 1; length <= 4; ++length) {
            for (qsizetype at = 0; at + length <= text.size() && needles.size() < maxNeedlesPerPage; ++at) {
                const QString piece = text.mid(at, length);
                if (searchable(piece)) {
                    needles.insert(piece);
                    needles.insert(piece.toUpper());
                    needles.insert(piece.toLower());
                }
            }
        }
        // Phrases: two and three words, with one space and with two.
        static const QRegularExpression blank(QStringLiteral("\\s+"));
        const QStringList words = text.split(blank, Qt::SkipEmptyParts);
        for (qsizetype i = 0, added = 0; i + 1 < words.size() && added < maxPhrasesPerPage; ++i, added += 3) {
            needles.insert(words[i] + QLatin1Char(' ') + words[i + 1]);
            needles.insert(words[i] + QLatin1String("  ") + words[i + 1].toUpper());
            if (i + 2 < words.size())
                needles.insert(words[i] + QLatin1Char(' ') + words[i + 1] + QLatin1Char(' ') + words[i + 2]);
        }
        for (const QString& needle : needles) {
            if (!searchable(needle))
                continue;
            if (!document->rulesOut(needle, page))
                continue;
            search->setSearchString(needle);
            const qsizetype hits = search->resultsOnPage(page).size();
            if (hits != 0)
                fprintf(stderr, "page %d \"%s\": ruled out, QtPdf finds %d\n", page, qPrintable(needle),
                        int(hits));
            fuzz::require(hits == 0);
        }
    }
    return 0;
}
