#pragma once

#include <QtGlobal>

// The glyph names the PDF engine gives the codes of two of its predefined encodings, by which it finds a
// symbolic font program's glyph for a code the font's differences leave out: as the encodings are
// published, but for a few codes WinAnsiEncoding leaves unused ("bullet"), its no-break space ("space")
// and soft hyphen ("hyphen"), and MacRomanEncoding's mathematical signs. Nothing below 0x20 and where the
// engine gives no name (it then takes the program's own encoding).
const char* winAnsiGlyphName(uchar code);
const char* macRomanGlyphName(uchar code);
