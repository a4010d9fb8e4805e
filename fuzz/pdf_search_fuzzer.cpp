// The find bar's rule-out never rules out a page on which QtPdf's search would find the needle: over
// needles and page texts (as the engine hands them out), a page whose text is kept is ruled out only
// where the model of QtPdf's matching (tests/pdfengine/QtPdfMatchModel.h, shown giving QtPdf's counts
// on the fixtures) finds nothing. The input is the needle, a zero byte, then the page's text, both as
// UTF-8; the needle is also tried in upper and lower case, and the text with its letters' cases swapped.
#include "../tests/pdfengine/QtPdfMatchModel.h"
#include "FuzzInput.h"
#include "pdfengine/PdfTextIndex.h"
#include "pdfengine/SearchFolding.h"

#include <cstdio>

namespace {

QString swappedCase(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    return out;
}

void check(PdfTextIndex& index, const QString& text, const QString& needle) {
    // Needles as the find bar searches for them: no line end, no space at the end.
    if (needle.isEmpty() || needle.contains(QLatin1Char('\n')) || needle.contains(QLatin1Char('\r')) ||
        needle.endsWith(QLatin1Char(' ')))
        return;
    index.setPageText(0, text);
    if (index.rulesOut(0, SearchFolding::neededPieces(needle)) && qtpdfmodel::hits(text, needle) > 0) {
        fprintf(stderr, "\"%s\" ruled out in \"%s\"\n", qPrintable(needle), qPrintable(text));
        fuzz::require(false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    if (split < 0 || size > 4096)
        return 0;
    const QString needle = QString::fromUtf8(input.first(split));
    const QString text = QString::fromUtf8(input.sliced(split + 1));
    PdfTextIndex index(1);
    for (const QString& page : {text, swappedCase(text)})
        for (const QString& asked : {needle, needle.toUpper(), needle.toLower()})
            check(index, page, asked);
    return 0;
}
