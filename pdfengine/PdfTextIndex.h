#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// Every page's text as the PDF engine itself reads it (PdfEngineDocument::allText), handed in from
// outside page by page (read by a helper process, or kept from an earlier reading), so that a search
// asks the engine only about pages that may hold its needle. A page is either not known yet (only the
// engine can tell) or known, kept keyed (SearchFolding): a few kilobytes a page. Safe to use from any
// thread.
class PdfTextIndex {
public:
    explicit PdfTextIndex(int pageCount);

    // Keeps the engine's text of a page; a later text replaces it. A page beyond the document is
    // passed over. A text QtPdf may have handed out cut short or turned byte for byte (where the engine
    // could not map a glyph) is known but rules nothing out; characterCount, the engine's count of the
    // page's characters (PdfEngineSelection::endIndex of allText; -1 when not known), tells more texts
    // whole.
    void setPageText(int page, QStringView text, int characterCount = -1);
    bool isKnown(int page) const;
    // How many pages are known.
    int pagesKnown() const;
    // Whether the page's text is known, whole, and lacks one of the needle's pieces
    // (SearchFolding::neededPieces): then the engine's search finds nothing there.
    bool rulesOut(int page, const QStringList& neededPieces) const;

private:
    struct Page {
        bool known = false;
        bool whole = false; // the text QtPdf's search looks through (else left to QtPdf)
        QString keyed;
    };
    mutable QMutex m_mutex;
    std::vector<Page> m_pages;
    int m_known = 0;
};
