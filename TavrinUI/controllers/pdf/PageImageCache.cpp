/*
 * Least-recently-used store of page images under a byte budget, with a counter stamping each
 * insert and each find.
 */
#include "PageImageCache.h"

void PageImageCache::insert(int page, QImage image) {
    auto it = m_entries.find(page);
    if (it != m_entries.end()) {
        // Replacing a page's image first takes back the old image's bytes.
        m_bytes -= it->image.sizeInBytes();
        m_entries.erase(it);
    }
    m_bytes += image.sizeInBytes();
    m_entries.insert(page, {std::move(image), ++m_clock});
    // Evicts the least recently used other page, found by a linear scan, until within budget; a
    // lone image over budget stays. Budget 100 holding A (40) and B (40): adding C (40) evicts A.
    while (m_bytes > m_budget && m_entries.size() > 1) {
        auto oldest = m_entries.end();
        for (auto candidate = m_entries.begin(); candidate != m_entries.end(); ++candidate) {
            if (candidate.key() != page &&
                (oldest == m_entries.end() || candidate->lastUse < oldest->lastUse))
                oldest = candidate;
        }
        m_bytes -= oldest->image.sizeInBytes();
        m_entries.erase(oldest);
    }
}

const QImage* PageImageCache::find(int page) {
    auto it = m_entries.find(page);
    if (it == m_entries.end())
        return nullptr;
    it->lastUse = ++m_clock;
    return &it->image;
}

const QImage* PageImageCache::peek(int page) const {
    auto it = m_entries.constFind(page);
    return it == m_entries.cend() ? nullptr : &it->image;
}

void PageImageCache::clear() {
    m_entries.clear();
    m_bytes = 0;
}
