#pragma once

#include <QChar>

// The characters that "\'hh" escapes and raw 8-bit text stand for. Only Windows-1252 (the code page
// every RTF writer on this platform and on macOS declares for Latin text) is mapped; other code pages
// are read as Latin-1, since writers put text outside Latin-1 in "\u" escapes anyway.
namespace RtfCodePage {

inline constexpr int kWindows1252 = 1252;

QChar decode(unsigned char byte, int codePage);

} // namespace RtfCodePage
