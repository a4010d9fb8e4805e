#include "pdfengine/PdfTextIndex.h"

#include "pdfengine/SearchFolding.h"

#include <algorithm>

namespace {

// Whether the engine's text of a page, as QtPdf hands it out, is the text its search looks through.
// Where the engine cannot map a glyph it shows U+FFFE, and for each one QtPdf's text loses a character
// at its end (as for each character beyond 16 bits); and where the page begins with one, QtPdf reads
// it as a byte-order mark and hands out the whole text turned byte for byte (every space then shows
// as U+2000, every line end as U+0A00). A text holding none of those marks, with a space or a line
// end (which the engine puts between words and lines) is whole and the right way round; one without
// any text is a page without text. Given the engine's count of the page's characters, a text of that
// length, with no character beyond 16 bits, lost none and was not turned (a mark read as a byte-order
// mark is dropped), whatever marks it holds (the engine also shows a hyphen ending a line as U+FFFE).
// Anything else is left to QtPdf.
bool isWhole(QStringView text, int characterCount) {
    if (text.isEmpty() && characterCount <= 0)
        return true;
    bool blank = false;
    bool marks = false;
    for (QChar c : text) {
        if (c.isSurrogate())
            return false;
        marks = marks || c.unicode() == 0xFFFE || c.unicode() == 0xFEFF;
        blank = blank || c.unicode() == ' ' || c.unicode() == '\n';
    }
    if (characterCount >= 0 && text.size() == characterCount)
        return true;
    return blank && !marks;
}

} // namespace

PdfTextIndex::PdfTextIndex(int pageCount) : m_pages(size_t(std::max(0, pageCount))) {}

void PdfTextIndex::setPageText(int page, QStringView text, int characterCount) {
    if (page < 0 || page >= int(m_pages.size()))
        return;
    // Keyed outside the lock: a long page takes a moment.
    const bool whole = isWhole(text, characterCount);
    QString keyed = whole ? SearchFolding::keyedText(text) : QString();
    QMutexLocker lock(&m_mutex);
    Page& kept = m_pages[size_t(page)];
    m_known += !kept.known;
    kept.known = true;
    kept.whole = whole;
    kept.keyed = std::move(keyed);
}

bool PdfTextIndex::isKnown(int page) const {
    QMutexLocker lock(&m_mutex);
    return page >= 0 && page < int(m_pages.size()) && m_pages[size_t(page)].known;
}

int PdfTextIndex::pagesKnown() const {
    QMutexLocker lock(&m_mutex);
    return m_known;
}

bool PdfTextIndex::rulesOut(int page, const QStringList& neededPieces) const {
    QString keyed;
    {
        QMutexLocker lock(&m_mutex);
        if (page < 0 || page >= int(m_pages.size()) || !m_pages[size_t(page)].whole)
            return false;
        keyed = m_pages[size_t(page)].keyed; // shared, not copied
    }
    return std::any_of(neededPieces.begin(), neededPieces.end(),
                       [&](const QString& piece) { return !keyed.contains(piece); });
}
