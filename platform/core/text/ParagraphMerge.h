#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// A three-way merge of a text held as a list of paragraphs: the version both sides started from
// (base), ours and theirs. Paragraphs are compared whole (equal keys: the same paragraph), so a
// paragraph changed on one side only takes that side's version, one deleted on one side only goes,
// and one added anywhere stays. Where both sides changed the same stretch, nothing either side
// wrote is dropped: what both wrote alike is kept once, the rest of the side `first` comes first
// (theirs unless told), then the other's.
namespace ParagraphMerge {

enum class Side { ours, theirs };

// One paragraph of the result: which side's list it comes from, and its index there.
struct Pick {
    Side side = Side::ours;
    qsizetype index = 0;

    bool operator==(const Pick&) const = default;
};

struct Result {
    QList<Pick> picks;
    // Stretches of base that both sides replaced, each with text of its own: both versions are in
    // picks, one after the other.
    int bothChanged = 0;
};

Result merge(const QList<QByteArray>& base, const QList<QByteArray>& ours, const QList<QByteArray>& theirs,
             Side first = Side::theirs);

// For each paragraph of `from`, the index of the paragraph of `to` it is kept as in a longest
// common subsequence of the two lists, or -1. Stretches too long to compare paragraph by
// paragraph (beyond kMostCompared pairs once common ends are set aside) are matched only where
// a paragraph occurs once in each.
QList<qsizetype> matching(const QList<int>& from, const QList<int>& to);
constexpr qint64 kMostCompared = qint64(4) << 20;

} // namespace ParagraphMerge
