#pragma once

#include "pdf/TrackedAnchorKey.h"
#include "pdf/TrackedSource.h"

#include <QHash>
#include <QList>
#include <utility>

// The passages whose positions the PDF view reports, kept by page. A copy shares every page with the
// original; a change copies only the page it touches, and a reader of the pages in view reads only
// those, so a document tracking thousands of passages costs an edit or a scroll step what a few pages
// hold. Pages hold at least one passage each: two sets with the same passages compare equal.
class TrackedPassages {
public:
    using Page = QHash<TrackedAnchorKey, TrackedSource>;

    TrackedPassages() = default;
    explicit TrackedPassages(const QHash<TrackedAnchorKey, TrackedSource>& all);

    // A key is tracked at one place at a time: inserting it again, on any page, needs its removal
    // first (with the page it was on).
    void insert(const TrackedAnchorKey& key, const TrackedSource& source);
    void remove(const TrackedAnchorKey& key, qint64 pageIndex);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Every passage, whatever its page.
    QHash<TrackedAnchorKey, TrackedSource> all() const;

    // Calls `visit(key, source)` for each passage on the pages first to last, page by page.
    template <typename Visit> void forEachOnPages(qint64 first, qint64 last, Visit&& visit) const {
        for (auto page = pageAtOrAfter(first); page != m_pages.cend() && page->first <= last; ++page)
            for (auto it = page->second.cbegin(); it != page->second.cend(); ++it)
                visit(it.key(), it.value());
    }
    // Whether the pages first to last hold the same passages in both (quick for pages shared).
    bool samePages(const TrackedPassages& other, qint64 first, qint64 last) const;

    // Whether this is the very same set as `other` (a copy untouched since).
    bool isSharedWith(const TrackedPassages& other) const { return m_pages.isSharedWith(other.m_pages); }
    bool operator==(const TrackedPassages& other) const { return m_pages == other.m_pages; }

private:
    using Pages = QList<std::pair<qint64, Page>>; // by page index, rising
    Pages::const_iterator pageAtOrAfter(qint64 pageIndex) const;

    Pages m_pages;
    qsizetype m_size = 0;
};
