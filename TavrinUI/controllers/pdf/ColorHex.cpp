/*
 * Turns hex colour text into a QColor. scanHex() reads the leading digit run into a 64-bit value,
 * and colorFromHex() picks the channel layout from the text's length.
 */
#include "ColorHex.h"

#include "core/HexDigits.h"

#include <limits>
#include <optional>

namespace {

std::optional<quint64> scanHex(QStringView text) {
    qsizetype i = 0;
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        i = 2;
    quint64 value = 0;
    bool overflow = false;
    qsizetype start = i;
    for (; i < text.size(); ++i) {
        int digit = hex::digitValue(char32_t(text[i].unicode()));
        if (digit < 0)
            break;
        // Checked before the shift: if any of the top four bits are set, the shift would lose
        // them, so the result saturates to the maximum.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            overflow = true;
        value = (value << 4) | quint64(digit);
    }
    // No digit at all, including a bare "0x", gives nothing, and the caller then returns opaque
    // white.
    if (i == start)
        return std::nullopt;
    return overflow ? std::numeric_limits<quint64>::max() : value;
}

} // namespace

QColor colorFromHex(const QString& text) {
    QStringView rest = QStringView(text).trimmed();
    if (rest.startsWith(u'#'))
        rest = rest.mid(1);
    auto value = scanHex(rest);
    if (!value)
        return QColor::fromRgb(255, 255, 255, 255);
    quint64 v = *value;
    auto channel = [v](int shift) {
        return int((v >> shift) & 0xFF);
    };
    // The length counted is that of the whole trimmed text, not of the digits read. "#80FF00FF"
    // gives R 0x80, G 0xFF, B 0x00, A 0xFF. Bits above the used channels are ignored, so a
    // saturated value reads as white.
    if (rest.size() == 8)
        return QColor::fromRgb(channel(24), channel(16), channel(8), channel(0));
    return QColor::fromRgb(channel(16), channel(8), channel(0), 255);
}
