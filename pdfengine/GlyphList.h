#pragma once

#include <QByteArrayView>
#include <optional>

// The character a glyph name stands for in the glyph list the PDF engine reads names by (FreeType's: the
// Adobe Glyph List and the ITC Zapf Dingbats names), or nothing for a name not in it. Names of several
// characters are not in it, as they are not in the engine's. Exact names only: "uniXXXX" forms and
// suffixes such as ".sc" are the caller's to read.
std::optional<char16_t> glyphListCharacter(QByteArrayView name);
