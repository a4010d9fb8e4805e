#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>

// A numbered paragraph of the brief begins with a decimal number, a point and a space ("12. "),
// written as plain characters.
struct NumberPrefix {
    qint64 number = 0;
    // Digits plus the point and the space.
    qsizetype length = 0;

    bool operator==(const NumberPrefix&) const = default;
};

// The number prefix of one paragraph's text (its line break may be included), or nothing: the text
// must begin with a run of numeric characters that are all the digits 0-9 (leading zeros allowed)
// and followed by ". ". A number whose successor cannot be formed (the largest 64-bit value) counts
// as no number, so that continuing the list never overflows.
std::optional<NumberPrefix> parseNumberPrefix(QStringView paragraph);
