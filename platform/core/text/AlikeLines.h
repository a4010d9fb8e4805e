#pragma once

#include "ParagraphContent.h"

#include <QHash>
#include <QList>
#include <functional>
#include <optional>

// The lines of a text, found by how they start and end: which of them shares most with a given line
// (`ParagraphContent::sharesMostWith`) without comparing it with every one, so that a text of tens of
// thousands of lines arriving without its facts is not read in lines² comparisons.
//
// Two lines that share most share, at their start or at their end, at least `kept(L)` characters,
// L the shorter's length; so each line is filed, for every power of two up to its length, under its
// first and last kept(2^k) characters, and a line is compared only with those filed under its own.
// Lines made to start alike and differ after would still all be compared: past kMostVisited
// candidates an index answers as though no line were alike (`exhausted()`), the same on every
// computer, so that such a text costs a bounded time. The first few questions are answered by
// comparing every line, as filing them all costs as much as several such readings. One index serves
// one thread.
class AlikeLines {
public:
    static constexpr qint64 kMostVisited = qint64(64) << 20;

    // `lines` are referred to, not copied: they outlive the index.
    explicit AlikeLines(const QList<const ParagraphContent*>& lines, qint64 mostVisited = kMostVisited);
    explicit AlikeLines(const QList<ParagraphContent>& lines, qint64 mostVisited = kMostVisited);

    // The first line in [from, end) that `accept` takes (given its index) and that shares most with
    // `line`.
    std::optional<qsizetype> first(const ParagraphContent& line, qsizetype from, qsizetype end,
                                   const std::function<bool(qsizetype)>& accept = {}) const;
    bool any(const ParagraphContent& line, const std::function<bool(qsizetype)>& accept = {}) const {
        return first(line, 0, m_lines.size(), accept).has_value();
    }
    bool exhausted() const { return m_visited > m_mostVisited; }

private:
    void file(qsizetype index) const;
    const QList<qsizetype>* filed(int level, bool within, bool atEnd, const ParagraphContent& line) const;

    QList<const ParagraphContent*> m_lines;
    mutable QHash<size_t, QList<qsizetype>> m_filed;
    mutable bool m_filedAll = false;
    // Lines compared before the index files them all: a few readings of every line.
    static constexpr qint64 kScannedBeforeFiling = 8;
    mutable qint64 m_scanned = 0;
    qint64 m_mostVisited;
    mutable qint64 m_visited = 0;
};
