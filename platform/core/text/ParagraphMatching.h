#pragma once

#include <QList>
#include <QtGlobal>

// Which paragraphs of one list are kept in another, for a text whose paragraphs carry no identities
// (one another program wrote): paragraphs as numbers, equal paragraphs equal numbers.
namespace ParagraphMatching {

// For each paragraph of `from`, the index of the paragraph of `to` it is kept as in a longest
// common subsequence of the two lists, or -1. Stretches too long to compare paragraph by
// paragraph (beyond kMostCompared pairs once common ends are set aside) are matched only where
// a paragraph occurs once in each.
QList<qsizetype> matching(const QList<int>& from, const QList<int>& to);
constexpr qint64 kMostCompared = qint64(4) << 20;

} // namespace ParagraphMatching
