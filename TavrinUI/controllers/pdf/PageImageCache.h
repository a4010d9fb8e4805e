#pragma once

#include <QHash>
#include <QImage>

// Rendered pages kept for painting, at most one image per page, within a memory budget: the least
// recently used pages go first, never the one just added.
class PageImageCache {
public:
    explicit PageImageCache(qsizetype budgetBytes = 128 * 1024 * 1024) : m_budget(budgetBytes) {}

    void insert(int page, QImage image);
    // The page's image (any size), marked as used; nullptr when none.
    const QImage* find(int page);
    // The page's image without marking it as used.
    const QImage* peek(int page) const;
    void clear();
    qsizetype bytes() const { return m_bytes; }
    qsizetype count() const { return m_entries.size(); }

private:
    struct Entry {
        QImage image;
        quint64 lastUse = 0;
    };

    QHash<int, Entry> m_entries;
    qsizetype m_budget;
    qsizetype m_bytes = 0;
    quint64 m_clock = 0;
};
