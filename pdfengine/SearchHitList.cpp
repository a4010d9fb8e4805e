#include "pdfengine/SearchHitList.h"

#include <algorithm>

void SearchHitList::clear() {
    m_entries.clear();
    m_byPage.clear();
    m_total = 0;
}

void SearchHitList::add(Entry entry) {
    if (entry.count <= 0 || m_byPage.contains(entry.page))
        return;
    entry.first = m_total;
    m_total += entry.count;
    m_byPage.insert(entry.page, int(m_entries.size()));
    m_entries.append(std::move(entry));
}

void SearchHitList::addMeasured(int page, QList<PdfSearchHit> hits) {
    const int count = int(hits.size());
    add({page, count, true, std::move(hits)});
}

void SearchHitList::addCounted(int page, int count) {
    add({page, count, false, {}});
}

bool SearchHitList::setMeasured(int page, QList<PdfSearchHit> hits) {
    auto it = m_byPage.constFind(page);
    if (it == m_byPage.cend())
        return false;
    Entry& entry = m_entries[*it];
    const int change = int(hits.size()) - entry.count;
    entry.count = int(hits.size());
    entry.hits = std::move(hits);
    entry.measured = true;
    if (change != 0) {
        for (qsizetype i = *it + 1; i < m_entries.size(); ++i)
            m_entries[i].first += change;
        m_total += change;
    }
    return true;
}

int SearchHitList::entryOf(int index) const {
    if (index < 0 || index >= m_total)
        return -1;
    auto after = std::upper_bound(m_entries.cbegin(), m_entries.cend(), index,
                                  [](int i, const Entry& entry) { return i < entry.first; });
    // Pages whose hits all went on measuring stay in the list with none: the last entry starting at or
    // before index that holds hits.
    for (auto it = after; it != m_entries.cbegin();) {
        --it;
        if (it->count > 0)
            return int(it - m_entries.cbegin());
    }
    return -1;
}

int SearchHitList::pageOf(int index) const {
    const int entry = entryOf(index);
    return entry < 0 ? -1 : m_entries[entry].page;
}

std::optional<PdfSearchHit> SearchHitList::hit(int index) const {
    const int entry = entryOf(index);
    if (entry < 0 || !m_entries[entry].measured)
        return std::nullopt;
    return m_entries[entry].hits.value(index - m_entries[entry].first);
}

bool SearchHitList::isMeasured(int page) const {
    auto it = m_byPage.constFind(page);
    return it != m_byPage.cend() && m_entries[*it].measured;
}

int SearchHitList::countOn(int page) const {
    auto it = m_byPage.constFind(page);
    return it == m_byPage.cend() ? 0 : m_entries[*it].count;
}

int SearchHitList::firstIndexOn(int page) const {
    auto it = m_byPage.constFind(page);
    return it == m_byPage.cend() ? -1 : m_entries[*it].first;
}

const QList<PdfSearchHit>* SearchHitList::measuredHits(int page) const {
    auto it = m_byPage.constFind(page);
    if (it == m_byPage.cend() || !m_entries[*it].measured)
        return nullptr;
    return &m_entries[*it].hits;
}
