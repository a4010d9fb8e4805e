#pragma once

#include <QtGlobal>
#include <array>

// The tables a CFF font program refers to by number without holding them.
namespace cffdata {

constexpr int standardStringCount = 391;
extern const std::array<const char*, standardStringCount> standardStrings;
// The standard encoding: per code, the number of the string naming its glyph (0 for none).
extern const std::array<quint16, 256> standardEncoding;
// The predefined charsets beyond ISOAdobe's (whose glyph n is string n): string numbers, glyph by glyph.
extern const std::array<quint16, 166> expertCharset;
extern const std::array<quint16, 87> expertSubsetCharset;

} // namespace cffdata
