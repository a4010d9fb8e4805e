#include "ParagraphMerge.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace ParagraphMerge {

namespace {

// Fills `out` (indexed from `from`'s start) for from[f0, f1) against to[t0, t1).
void matchRange(const QList<int>& from, const QList<int>& to, qsizetype f0, qsizetype f1, qsizetype t0,
                qsizetype t1, QList<qsizetype>& out) {
    while (f0 < f1 && t0 < t1 && from[f0] == to[t0])
        out[f0++] = t0++;
    while (f0 < f1 && t0 < t1 && from[f1 - 1] == to[t1 - 1])
        out[--f1] = --t1;
    const qsizetype n = f1 - f0, m = t1 - t0;
    if (n == 0 || m == 0)
        return;
    if (qint64(n) * qint64(m) <= kMostCompared) {
        // Lengths of the common subsequences of the suffixes, then one walk from the front.
        std::vector<quint32> length(size_t((n + 1) * (m + 1)), 0);
        const auto at = [m](qsizetype i, qsizetype j) {
            return size_t(i * (m + 1) + j);
        };
        for (qsizetype i = n - 1; i >= 0; --i)
            for (qsizetype j = m - 1; j >= 0; --j)
                length[at(i, j)] = from[f0 + i] == to[t0 + j]
                                       ? length[at(i + 1, j + 1)] + 1
                                       : std::max(length[at(i + 1, j)], length[at(i, j + 1)]);
        qsizetype i = 0, j = 0;
        while (i < n && j < m) {
            if (from[f0 + i] == to[t0 + j]) {
                out[f0 + i] = t0 + j;
                ++i;
                ++j;
            } else if (length[at(i + 1, j)] >= length[at(i, j + 1)]) {
                ++i;
            } else {
                ++j;
            }
        }
        return;
    }
    // Too long to compare every pair: paragraphs that occur once on each side are anchors, the
    // longest run of them in the same order on both is kept, and the stretches between are matched
    // the same way.
    QHash<int, qsizetype> inFrom, inTo; // -2: more than once
    for (qsizetype i = f0; i < f1; ++i) {
        auto it = inFrom.find(from[i]);
        if (it == inFrom.end())
            inFrom.insert(from[i], i);
        else
            *it = -2;
    }
    for (qsizetype j = t0; j < t1; ++j) {
        auto it = inTo.find(to[j]);
        if (it == inTo.end())
            inTo.insert(to[j], j);
        else
            *it = -2;
    }
    std::vector<std::pair<qsizetype, qsizetype>> anchors;
    for (qsizetype i = f0; i < f1; ++i) {
        const qsizetype fi = inFrom.value(from[i]);
        const qsizetype tj = inTo.value(from[i], -2);
        if (fi == i && tj >= 0)
            anchors.emplace_back(i, tj);
    }
    // The longest increasing run of `to` indexes (patience sorting with back links).
    std::vector<size_t> tails, back(anchors.size(), SIZE_MAX);
    for (size_t a = 0; a < anchors.size(); ++a) {
        const auto place = std::lower_bound(tails.begin(), tails.end(), anchors[a].second,
                                            [&](size_t t, qsizetype v) { return anchors[t].second < v; });
        if (place != tails.begin())
            back[a] = *(place - 1);
        if (place == tails.end())
            tails.push_back(a);
        else
            *place = a;
    }
    std::vector<std::pair<qsizetype, qsizetype>> kept;
    for (size_t a = tails.empty() ? SIZE_MAX : tails.back(); a != SIZE_MAX; a = back[a])
        kept.push_back(anchors[a]);
    std::reverse(kept.begin(), kept.end());
    if (kept.empty())
        return;
    qsizetype fi = f0, tj = t0;
    for (const auto& [i, j] : kept) {
        matchRange(from, to, fi, i, tj, j, out);
        out[i] = j;
        fi = i + 1;
        tj = j + 1;
    }
    matchRange(from, to, fi, f1, tj, t1, out);
}

// Paragraphs as numbers: equal text, equal number.
struct Numbers {
    QHash<QByteArray, int> numbers;
    QList<int> of(const QList<QByteArray>& list) {
        QList<int> out;
        out.reserve(list.size());
        for (const QByteArray& p : list)
            out.append(*numbers.insert(p, numbers.value(p, int(numbers.size()))));
        return out;
    }
};

// A paragraph of a stretch of one side that that side wrote (not kept from base), with its
// anchor: the base paragraph that side kept last before it (before the stretch: `first` - 1).
struct Anchored {
    qsizetype index = 0;
    qsizetype anchor = 0;
};
QList<Anchored> written(qsizetype begin, qsizetype end, qsizetype first, const QList<qsizetype>& toSide,
                        const QList<bool>& fromBase) {
    QList<Anchored> out;
    qsizetype anchor = first - 1, x = first;
    for (qsizetype p = begin; p < end; ++p) {
        if (!fromBase[p]) {
            out.append({p, anchor});
            continue;
        }
        while (x < toSide.size() && toSide[x] != p)
            ++x;
        anchor = x;
    }
    return out;
}

// Appends what both sides wrote at one place: what both wrote alike once, in order; the rest of the
// first side before the rest of the other.
// Whether each side wrote something the other did not: {first's, second's}.
std::pair<bool, bool> pickGroup(Result& result, Side first, const QList<qsizetype>& mine,
                                const QList<qsizetype>& others, const QList<int>& o, const QList<int>& t) {
    const Side second = first == Side::theirs ? Side::ours : Side::theirs;
    const QList<qsizetype>& before = first == Side::theirs ? others : mine;
    const QList<qsizetype>& after = first == Side::theirs ? mine : others;
    const QList<int>& beforeNumbers = first == Side::theirs ? t : o;
    const QList<int>& afterNumbers = first == Side::theirs ? o : t;
    QList<int> beforeWritten, afterWritten;
    for (qsizetype p : before)
        beforeWritten.append(beforeNumbers[p]);
    for (qsizetype p : after)
        afterWritten.append(afterNumbers[p]);
    const QList<qsizetype> alike = matching(beforeWritten, afterWritten);
    bool onlyFirst = false, onlySecond = false;
    qsizetype m = 0;
    for (qsizetype x = 0; x < before.size(); ++x) {
        if (alike[x] < 0) {
            result.picks.append({first, before[x]});
            onlyFirst = true;
            continue;
        }
        for (; m < alike[x]; ++m) {
            result.picks.append({second, after[m]});
            onlySecond = true;
        }
        result.picks.append({second, after[m++]});
    }
    for (; m < after.size(); ++m) {
        result.picks.append({second, after[m]});
        onlySecond = true;
    }
    return {onlyFirst, onlySecond};
}

} // namespace

QList<qsizetype> matching(const QList<int>& from, const QList<int>& to) {
    QList<qsizetype> out(from.size(), -1);
    matchRange(from, to, 0, from.size(), 0, to.size(), out);
    return out;
}

Result merge(const QList<QByteArray>& base, const QList<QByteArray>& ours, const QList<QByteArray>& theirs,
             Side first) {
    Numbers numbers;
    const QList<int> b = numbers.of(base), o = numbers.of(ours), t = numbers.of(theirs);
    const QList<qsizetype> toOurs = matching(b, o), toTheirs = matching(b, t);
    QList<bool> oursFromBase(o.size(), false), theirsFromBase(t.size(), false);
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (toOurs[i] >= 0)
            oursFromBase[toOurs[i]] = true;
        if (toTheirs[i] >= 0)
            theirsFromBase[toTheirs[i]] = true;
    }

    Result result;
    qsizetype i = 0, j = 0, k = 0;
    for (;;) {
        // The next paragraph of base that both sides kept, or the ends.
        qsizetype next = i;
        while (next < b.size() && (toOurs[next] < 0 || toTheirs[next] < 0))
            ++next;
        const qsizetype oEnd = next < b.size() ? toOurs[next] : o.size();
        const qsizetype tEnd = next < b.size() ? toTheirs[next] : t.size();
        // In the stretch before it, a paragraph of base that a side still has is one the other
        // side deleted or replaced: it goes. What each side wrote stays, in its place among the
        // stretch's base paragraphs: after the last one that side kept before it (its anchor).
        const QList<Anchored> mine = written(j, oEnd, i, toOurs, oursFromBase);
        const QList<Anchored> others = written(k, tEnd, i, toTheirs, theirsFromBase);
        bool deletedByBoth = false;
        for (qsizetype x = i; x < next && !deletedByBoth; ++x)
            deletedByBoth = toOurs[x] < 0 && toTheirs[x] < 0;
        bool onlyFirst = false, onlySecond = false;
        qsizetype a = 0, c = 0;
        while (a < mine.size() || c < others.size()) {
            const qsizetype anchor = std::min(a < mine.size() ? mine[a].anchor : b.size(),
                                              c < others.size() ? others[c].anchor : b.size());
            QList<qsizetype> myGroup, otherGroup;
            for (; a < mine.size() && mine[a].anchor == anchor; ++a)
                myGroup.append(mine[a].index);
            for (; c < others.size() && others[c].anchor == anchor; ++c)
                otherGroup.append(others[c].index);
            const auto [firstWrote, secondWrote] = pickGroup(result, first, myGroup, otherGroup, o, t);
            onlyFirst = onlyFirst || firstWrote;
            onlySecond = onlySecond || secondWrote;
        }
        // A base paragraph both replaced, each with text of its own: both versions are kept.
        if (deletedByBoth && onlyFirst && onlySecond)
            ++result.bothChanged;
        if (next >= b.size())
            break;
        result.picks.append({Side::ours, oEnd});
        i = next + 1;
        j = oEnd + 1;
        k = tEnd + 1;
    }
    return result;
}

} // namespace ParagraphMerge
