#pragma once

#include <QByteArrayView>
#include <optional>

// Hexadecimal digits as the formats read here write them (a PDF name's "#20", RTF's "\'e9", a colour's
// "#FFD60A"): ASCII 0-9, a-f and A-F, nothing else.
namespace hex {

// The value of one digit, or -1 when `c` is not one.
constexpr int digitValue(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    return -1;
}

// A byte given as a char: a negative char is a byte above 0x7F, never a digit.
constexpr int digitValue(char c) {
    return digitValue(char32_t(static_cast<unsigned char>(c)));
}

// The byte written as the two digits at `at`; nothing when either is missing or not a digit.
constexpr std::optional<unsigned char> byteAt(QByteArrayView text, qsizetype at) {
    if (at < 0 || at + 2 > text.size())
        return std::nullopt;
    const int high = digitValue(text[at]);
    const int low = digitValue(text[at + 1]);
    if (high < 0 || low < 0)
        return std::nullopt;
    return static_cast<unsigned char>(high * 16 + low);
}

} // namespace hex
