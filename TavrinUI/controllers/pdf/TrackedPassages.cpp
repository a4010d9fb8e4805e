#include "TrackedPassages.h"

#include <algorithm>

TrackedPassages::TrackedPassages(const QHash<TrackedAnchorKey, TrackedSource>& all) {
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        insert(it.key(), it.value());
}

TrackedPassages::Pages::const_iterator TrackedPassages::pageAtOrAfter(qint64 pageIndex) const {
    return std::partition_point(m_pages.cbegin(), m_pages.cend(),
                                [pageIndex](const auto& page) { return page.first < pageIndex; });
}

void TrackedPassages::insert(const TrackedAnchorKey& key, const TrackedSource& source) {
    const qsizetype at = pageAtOrAfter(source.pageIndex) - m_pages.cbegin();
    if (at == m_pages.size() || m_pages.at(at).first != source.pageIndex)
        m_pages.insert(at, {source.pageIndex, Page()});
    Page& page = m_pages[at].second;
    const qsizetype before = page.size();
    page.insert(key, source);
    m_size += page.size() - before;
}

void TrackedPassages::remove(const TrackedAnchorKey& key, qint64 pageIndex) {
    const qsizetype at = pageAtOrAfter(pageIndex) - m_pages.cbegin();
    if (at == m_pages.size() || m_pages.at(at).first != pageIndex || !m_pages.at(at).second.contains(key))
        return;
    Page& page = m_pages[at].second;
    page.remove(key);
    --m_size;
    if (page.isEmpty())
        m_pages.removeAt(at);
}

QHash<TrackedAnchorKey, TrackedSource> TrackedPassages::all() const {
    QHash<TrackedAnchorKey, TrackedSource> result;
    result.reserve(m_size);
    for (const auto& [pageIndex, page] : m_pages)
        result.insert(page);
    return result;
}

bool TrackedPassages::samePages(const TrackedPassages& other, qint64 first, qint64 last) const {
    auto mine = pageAtOrAfter(first), theirs = other.pageAtOrAfter(first);
    for (;; ++mine, ++theirs) {
        const bool mineDone = mine == m_pages.cend() || mine->first > last;
        const bool theirsDone = theirs == other.m_pages.cend() || theirs->first > last;
        if (mineDone || theirsDone)
            return mineDone && theirsDone;
        if (*mine != *theirs)
            return false;
    }
}
