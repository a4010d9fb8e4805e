#pragma once

#include "pdfengine/PdfDocument.h"

#include <QHash>
#include <QList>
#include <optional>

// The hits of one search, page by page in the order the pages were searched, numbered across pages as
// "n of m" counts them. A page's hits are either measured (each with its rectangles) or, until someone
// needs to see them, only counted: the count comes without asking the PDF engine, the rectangles do
// not. Measuring a counted page later keeps the numbering; should the engine find another number of
// hits there, its hits stand and the numbers after them move.
class SearchHitList {
public:
    void clear();

    // Appends a page searched next.
    void addMeasured(int page, QList<PdfSearchHit> hits);
    void addCounted(int page, int count);
    // The rectangles of a page added before; false when the page is not in the list.
    bool setMeasured(int page, QList<PdfSearchHit> hits);

    int total() const { return m_total; }
    bool isEmpty() const { return m_total == 0; }
    // The page of hit `index` (0-based across pages), or -1.
    int pageOf(int index) const;
    // Hit `index` when its page is measured.
    std::optional<PdfSearchHit> hit(int index) const;
    bool contains(int page) const { return m_byPage.contains(page); }
    bool isMeasured(int page) const;
    int countOn(int page) const;
    // The number of the page's first hit, or -1.
    int firstIndexOn(int page) const;
    // A measured page's hits; nullptr for a page counted only, or not in the list.
    const QList<PdfSearchHit>* measuredHits(int page) const;

private:
    struct Entry {
        int page = 0;
        int count = 0;
        bool measured = false;
        QList<PdfSearchHit> hits;
        int first = 0; // number of its first hit
    };
    void add(Entry entry);
    int entryOf(int index) const;

    QList<Entry> m_entries;
    QHash<int, int> m_byPage; // page -> index into m_entries
    int m_total = 0;
};
