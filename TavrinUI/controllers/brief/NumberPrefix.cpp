#include "NumberPrefix.h"

#include <limits>

std::optional<NumberPrefix> parseNumberPrefix(QStringView paragraph) {
    qsizetype run = 0;
    while (run < paragraph.size() && paragraph[run].isNumber())
        ++run;
    if (run == 0 || run + 1 >= paragraph.size())
        return std::nullopt;
    if (paragraph[run] != QLatin1Char('.') || paragraph[run + 1] != QLatin1Char(' '))
        return std::nullopt;

    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (qsizetype i = 0; i < run; ++i) {
        const char16_t c = paragraph[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value > (largest - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == largest)
        return std::nullopt;
    return NumberPrefix{.number = value, .length = run + 2};
}
