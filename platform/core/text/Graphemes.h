#pragma once

#include <QString>

// Counting text as a reader sees it: user-perceived characters (grapheme clusters), so that an
// accented letter written as two code points, a consonant with its vowel sign or an emoji sequence
// counts once and is never split.
namespace Graphemes {

qsizetype count(const QString& text);
// The first `count` user-perceived characters of text (all of it when it has no more).
QString left(const QString& text, qsizetype count);
// Text of `limit` characters or more cut to its first limit - 1 followed by "…"; shorter text as it is.
QString cutWithEllipsis(const QString& text, qsizetype limit);

} // namespace Graphemes
