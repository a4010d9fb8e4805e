#include "pdfengine/SearchHitList.h"

#include <algorithm>

void SearchHitList::clear() {
    m_entries.clear();
    m_byPage.clear();
    m_total = 0;
}

void SearchHitList::add(int page, QList<PdfSearchHit> hits) {
    if (hits.isEmpty() || m_byPage.contains(page))
        return;
    const int first = m_total;
    m_total += int(hits.size());
    m_byPage.insert(page, int(m_entries.size()));
    m_entries.append({page, std::move(hits), first});
}

int SearchHitList::entryOf(int index) const {
    if (index < 0 || index >= m_total)
        return -1;
    auto after = std::upper_bound(m_entries.cbegin(), m_entries.cend(), index,
                                  [](int i, const Entry& entry) { return i < entry.first; });
    return int(after - m_entries.cbegin()) - 1;
}

int SearchHitList::pageOf(int index) const {
    const int entry = entryOf(index);
    return entry < 0 ? -1 : m_entries[entry].page;
}

std::optional<PdfSearchHit> SearchHitList::hit(int index) const {
    const int entry = entryOf(index);
    if (entry < 0)
        return std::nullopt;
    return m_entries[entry].hits.value(index - m_entries[entry].first);
}

int SearchHitList::countOn(int page) const {
    auto it = m_byPage.constFind(page);
    return it == m_byPage.cend() ? 0 : int(m_entries[*it].hits.size());
}

int SearchHitList::firstIndexOn(int page) const {
    auto it = m_byPage.constFind(page);
    return it == m_byPage.cend() ? -1 : m_entries[*it].first;
}

const QList<PdfSearchHit>* SearchHitList::hitsOn(int page) const {
    auto it = m_byPage.constFind(page);
    return it == m_byPage.cend() ? nullptr : &m_entries[*it].hits;
}
