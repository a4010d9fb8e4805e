/*
 * Holds a paragraph's text with its looks as runs of lengths, and gives slices, splices, a
 * canonical form, a checksum and two tests of likeness. mid and replaced keep the runs lined up
 * with the text they cut, and replaced ends with normalise, so its result is canonical: runs of
 * positive length, no two neighbours with the same look, and one zero-length run only to keep an
 * empty text's look.
 */
#include "ParagraphContent.h"

#include "StableHash.h"

#include <algorithm>
#include <utility>

// Expands the runs into one look per character, which matches the text's length only when the runs
// add up to it.
QList<quint32> ParagraphContent::looks() const {
    QList<quint32> out;
    out.reserve(text.size());
    for (const Run& run : runs)
        for (qsizetype i = 0; i < run.length; ++i)
            out.append(run.look);
    return out;
}

ParagraphContent ParagraphContent::mid(qsizetype from, qsizetype to) const {
    ParagraphContent out{text.mid(from, to - from), {}};
    qsizetype at = 0;
    for (const Run& run : runs) {
        // Each run is clipped to [from, to); runs wholly outside give nothing.
        const qsizetype begin = std::max(at, from), end = std::min(at + run.length, to);
        if (begin < end)
            out.runs.append({end - begin, run.look});
        at += run.length;
    }
    return out;
}

ParagraphContent ParagraphContent::replaced(qsizetype from, qsizetype to,
                                            const ParagraphContent& with) const {
    ParagraphContent out = mid(0, from);
    out.text += with.text;
    out.runs += with.runs;
    const ParagraphContent rest = mid(to, size());
    out.text += rest.text;
    out.runs += rest.runs;
    // Emptying a paragraph that had looks keeps its first look as a zero-length run, so newly
    // typed text can pick it up.
    if (out.text.isEmpty() && hasLooks())
        out.runs = {{0, runs.first().look}};
    out.normalise();
    return out;
}

void ParagraphContent::normalise() {
    QList<Run> merged;
    merged.reserve(runs.size());
    for (const Run& run : std::as_const(runs)) {
        // Runs of zero or negative length are dropped, and neighbours of the same look merge:
        // (2,a)(0,b)(3,a) becomes (5,a).
        if (run.length <= 0)
            continue;
        if (!merged.isEmpty() && merged.last().look == run.look)
            merged.last().length += run.length;
        else
            merged.append(run);
    }
    // Empty text that had runs keeps one zero-length run with the first look.
    if (merged.isEmpty() && !runs.isEmpty() && text.isEmpty())
        merged.append({0, runs.first().look});
    runs = std::move(merged);
}

// The length, each code unit and each run all feed the hash, so a change of looks alone changes
// the input.
quint64 ParagraphContent::checksum() const {
    StableHash hash;
    hash.add(quint64(text.size()));
    for (const QChar c : text)
        hash.add(quint64(c.unicode()));
    for (const Run& run : runs) {
        hash.add(quint64(run.length));
        hash.add(quint64(run.look));
    }
    return hash.value();
}

namespace {

// How many characters two texts keep alike at their start and then at their end, the two together
// never more than the shorter's length.
std::pair<qsizetype, qsizetype> keptEnds(const QString& a, const QString& b) {
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype start = 0;
    while (start < shorter && a[start] == b[start])
        ++start;
    qsizetype end = 0;
    // start + end never passes the shorter length, so "aa" against "aaa" gives start 2 and end 0
    // and the ends never overlap.
    while (start + end < shorter && a[a.size() - 1 - end] == b[b.size() - 1 - end])
        ++end;
    return {start, end};
}

} // namespace

bool ParagraphContent::sharesMostWith(const ParagraphContent& other) const {
    const qsizetype shorter = std::min(size(), other.size());
    const auto [start, end] = keptEnds(text, other.text);
    // The kept ends must cover at least two thirds of the shorter text: "abcd" against "abxd"
    // keeps 2 + 1, and 9 >= 8 holds. Two empty texts never count as alike.
    return shorter > 0 && 3 * (start + end) >= 2 * shorter;
}

bool ParagraphContent::sharesMostWordsWith(const ParagraphContent& other) const {
    const qsizetype shorter = std::min(size(), other.size());
    auto [start, end] = keptEnds(text, other.text);
    if (start + end < shorter) {
        // Each text changed a stretch of the other: the kept ends stop where a word stops in both.
        const auto edge = [](const QString& t, qsizetype at) {
            return at == 0 || at == t.size() || t[at - 1].isSpace() || t[at].isSpace();
        };
        // Each end is pulled back until it sits at a word edge in both texts; "the cat sat"
        // against "the dog sat" keeps 4 + 4, and 24 >= 22 holds.
        while (start > 0 && !(edge(text, start) && edge(other.text, start)))
            --start;
        while (end > 0 && !(edge(text, size() - end) && edge(other.text, other.size() - end)))
            --end;
    }
    return shorter > 0 && 3 * (start + end) >= 2 * shorter;
}
