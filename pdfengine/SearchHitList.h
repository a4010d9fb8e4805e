#pragma once

#include "pdfengine/PdfDocument.h"

#include <QHash>
#include <QList>
#include <optional>

// The hits of one search, each with its rectangles, page by page in the order the pages were searched,
// numbered across pages as "n of m" counts them.
class SearchHitList {
public:
    void clear();

    // Appends a page searched next; a page without hits, or one added before, is left out.
    void add(int page, QList<PdfSearchHit> hits);

    int total() const { return m_total; }
    bool isEmpty() const { return m_total == 0; }
    // The page of hit `index` (0-based across pages), or -1.
    int pageOf(int index) const;
    // Hit `index`, if there is one.
    std::optional<PdfSearchHit> hit(int index) const;
    bool contains(int page) const { return m_byPage.contains(page); }
    int countOn(int page) const;
    // The number of the page's first hit, or -1.
    int firstIndexOn(int page) const;
    // The page's hits; nullptr for a page not in the list.
    const QList<PdfSearchHit>* hitsOn(int page) const;

private:
    struct Entry {
        int page = 0;
        QList<PdfSearchHit> hits;
        int first = 0; // number of its first hit
    };
    int entryOf(int index) const;

    QList<Entry> m_entries;
    QHash<int, int> m_byPage; // page -> index into m_entries
    int m_total = 0;
};
