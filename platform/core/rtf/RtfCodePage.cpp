#include "RtfCodePage.h"

namespace RtfCodePage {

namespace {

// 0x80 to 0x9F of Windows-1252; 0 marks a byte that has no character.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

QChar decode(unsigned char byte, int codePage) {
    if (codePage == kWindows1252 && byte >= 0x80 && byte < 0xA0) {
        const char16_t mapped = kWindows1252High[byte - 0x80];
        return mapped ? QChar(mapped) : QChar(QChar::ReplacementCharacter);
    }
    return QChar(char16_t(byte));
}

} // namespace RtfCodePage
