#pragma once

#include <QString>

// Counting text as a reader sees it: user-perceived characters (grapheme clusters), so that an
// accented letter written as two code points or an emoji sequence counts once.
namespace Graphemes {

qsizetype count(const QString& text);

} // namespace Graphemes
