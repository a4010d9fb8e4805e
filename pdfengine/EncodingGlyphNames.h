#pragma once

#include <QtGlobal>

// The glyph names the PDF engine gives the codes of its predefined encodings (the standard one, WinAnsi
// and MacRoman), by which it finds a font program's glyph for a code the font's differences leave out:
// as the encodings are published, but for a few codes WinAnsiEncoding leaves unused ("bullet"), its
// no-break space ("space") and soft hyphen ("hyphen"), and MacRomanEncoding's mathematical signs.
// Nothing below 0x20 and where the engine gives no name.
const char* standardGlyphName(uchar code);
const char* winAnsiGlyphName(uchar code);
const char* macRomanGlyphName(uchar code);
