#include "AlikeLines.h"

#include <QHashFunctions>
#include <algorithm>
#include <bit>

namespace {

// At least this many characters at one end of two lines that share most (two thirds of the shorter,
// `L`, at their ends together: half of that at one of them).
qsizetype kept(qsizetype shorter) {
    const qsizetype together = (2 * shorter + 2) / 3;
    return (together + 1) / 2;
}

// The power of two at or below a length (its level).
int levelOf(qsizetype length) {
    return int(std::bit_width(quint64(length))) - 1;
}

} // namespace

AlikeLines::AlikeLines(const QList<const ParagraphContent*>& lines, qint64 mostVisited)
    : m_lines(lines), m_mostVisited(mostVisited) {}

AlikeLines::AlikeLines(const QList<ParagraphContent>& lines, qint64 mostVisited)
    : m_mostVisited(mostVisited) {
    m_lines.reserve(lines.size());
    for (const ParagraphContent& line : lines)
        m_lines.append(&line);
}

// A line of level `top` is filed at its own level as `within` (the shorter of a pair at that level),
// and at every level up to its own as not (the longer, or as long).
void AlikeLines::file(qsizetype index) const {
    const ParagraphContent& line = *m_lines[index];
    if (line.size() == 0)
        return;
    const int top = levelOf(line.size());
    const auto add = [&](int level, bool within) {
        const qsizetype n = kept(qsizetype(1) << level);
        const QStringView text(line.text);
        m_filed[qHashMulti(0, level, within, false, text.first(n))].append(index);
        m_filed[qHashMulti(0, level, within, true, text.last(n))].append(index);
    };
    add(top, true);
    for (int level = 0; level <= top; ++level)
        add(level, false);
}

const QList<qsizetype>* AlikeLines::filed(int level, bool within, bool atEnd,
                                          const ParagraphContent& line) const {
    const qsizetype n = kept(qsizetype(1) << level);
    const QStringView text(line.text);
    const auto it =
        m_filed.constFind(qHashMulti(0, level, within, atEnd, atEnd ? text.last(n) : text.first(n)));
    return it == m_filed.constEnd() ? nullptr : &*it;
}

std::optional<qsizetype> AlikeLines::first(const ParagraphContent& line, qsizetype from, qsizetype end,
                                           const std::function<bool(qsizetype)>& accept) const {
    if (line.size() == 0 || exhausted())
        return std::nullopt;
    if (!m_filedAll && m_scanned + (end - from) <= kScannedBeforeFiling * (m_lines.size() + 16)) {
        // A merge that asks a few lines reads every line once at most a few times: cheaper than
        // filing them all.
        m_scanned += end - from;
        for (qsizetype k = from; k < end; ++k) {
            if (++m_visited > m_mostVisited)
                return std::nullopt;
            if ((!accept || accept(k)) && m_lines[k]->sharesMostWith(line))
                return k;
        }
        return std::nullopt;
    }
    if (!m_filedAll) {
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            file(i);
        m_filedAll = true;
    }
    // The shorter of a pair is at some level up to this line's: shorter lines at their own level,
    // lines at least as long at this line's.
    const int top = levelOf(line.size());
    qsizetype best = end;
    for (int level = 0; level <= top; ++level)
        for (const bool atEnd : {false, true}) {
            const QList<qsizetype>* candidates = filed(level, level < top, atEnd, line);
            if (!candidates)
                continue;
            for (auto it = std::lower_bound(candidates->begin(), candidates->end(), from);
                 it != candidates->end() && *it < best; ++it) {
                if (++m_visited > m_mostVisited)
                    return std::nullopt;
                if ((!accept || accept(*it)) && m_lines[*it]->sharesMostWith(line)) {
                    best = *it;
                    break;
                }
            }
        }
    if (best < end)
        return best;
    return std::nullopt;
}
