#include "core/HexDigits.h"

#include <gtest/gtest.h>

namespace {

TEST(HexDigits, OnlyAsciiDigitsAndLettersAToFCount) {
    struct Case {
        char32_t c;
        int value;
    };
    // The neighbours of each range, and characters that are digits elsewhere.
    const Case cases[] = {
        {U'0', 0},      {U'9', 9},  {U'a', 10}, {U'f', 15}, {U'A', 10},
        {U'F', 15},     {U'/', -1}, {U':', -1}, {U'`', -1}, {U'g', -1},
        {U'@', -1},     {U'G', -1}, {U' ', -1}, {0, -1},    {U'\uFF10', -1} /* fullwidth 0 */,
        {U'\u0660', -1}};
    for (const Case& c : cases)
        EXPECT_EQ(hex::digitValue(c.c), c.value) << unsigned(c.c);
    // A byte above 0x7F in a char (negative where char is signed) is no digit, whatever it truncates to.
    EXPECT_EQ(hex::digitValue(char(0xB0)), -1);
    EXPECT_EQ(hex::digitValue(char(0xE1)), -1);
}

TEST(HexDigits, AByteIsTwoWholeDigitsInsideTheText) {
    struct Case {
        const char* text;
        qsizetype at;
        std::optional<unsigned char> byte;
    };
    const Case cases[] = {
        {"20", 0, 0x20},          {"e9", 0, 0xE9},         {"E9", 0, 0xE9},          {"x#7Fy", 2, 0x7F},
        {"ff", 0, 0xFF},          {"00", 0, 0x00},         {"4", 0, std::nullopt}, // one digit at the end
        {"4z", 0, std::nullopt},  {"z4", 0, std::nullopt}, {"abc", 2, std::nullopt}, {"ab", 2, std::nullopt},
        {"ab", -1, std::nullopt}, {"", 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex::byteAt(QByteArrayView(c.text), c.at), c.byte) << c.text << " at " << c.at;
}

} // namespace
