#include "ParagraphMatching.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace ParagraphMatching {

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

} // namespace

QList<qsizetype> matching(const QList<int>& from, const QList<int>& to) {
    QList<qsizetype> out(from.size(), -1);
    matchRange(from, to, 0, from.size(), 0, to.size(), out);
    return out;
}

} // namespace ParagraphMatching
