/*
 * Tests PdfContentLexer::number against Qt's conversion of the same bytes. It uses a fixed list of
 * edge cases and then 200000 random decimals. qtNumber gives the reference value, and the two
 * results are compared as 64-bit patterns.
 */
#include "pdfengine/PdfContentLexer.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// What Qt's conversion gives, as content reads a number: 0 for anything not finite.
double qtNumber(const QByteArray& bytes) {
    // Whatever non-finite value Qt gives, NaN or either infinity, becomes +0, so all of them share
    // one expected bit pattern.
    const double read = bytes.toDouble();
    return std::isfinite(read) ? read : 0;
}

// The lexer reads plain decimals itself: to the bit what Qt's correctly rounded conversion gives, and
// everything else through it.
TEST(PdfContentLexer, ReadsNumbersToTheBitAsQtsConversionDoes) {
    // Bare signs and points, repeated signs, exponents, hex and units sit beside plain decimals,
    // so both the lexer's own path and its use of Qt are checked.
    const char* written[] = {"0",
                             "-0",
                             "+0",
                             "7",
                             "-7",
                             "+7",
                             "12.5",
                             "-.5",
                             ".25",
                             "5.",
                             "-5.",
                             "0.1",
                             "0.3",
                             "-0.7",
                             "612",
                             "792.000",
                             "0.0000001",
                             "00000000000000000000042",
                             "0.00000000000000000000001",
                             "0.000000000000000000000001", // past 22 digits after the point
                             "123456789012345",
                             "1234567890123456",
                             "12345678901234567", // 15, 16, 17 digits
                             "9007199254740993",
                             "0.1234567890123456789",
                             "99999999999999.9",
                             "4503599627370497.5",
                             ".",
                             "-",
                             "+",
                             "-.",
                             "--5",
                             "+-5",
                             "1.2.3",
                             "1-2",
                             "5e3",
                             "1e300",
                             "1e400",
                             "-1e400",
                             "1E-5",
                             "nan",
                             "inf",
                             "0x10",
                             "3pt"};
    for (const char* text : written) {
        const QByteArray bytes(text);
        // Bit patterns rather than ==, so -0 against +0 is a mismatch and NaN could not compare
        // unequal to itself.
        EXPECT_EQ(std::bit_cast<quint64>(PdfContentLexer::number(bytes)),
                  std::bit_cast<quint64>(qtNumber(bytes)))
            << text << ": " << PdfContentLexer::number(bytes) << " against " << qtNumber(bytes);
    }
    // Decimals as content writers print them, and longer: up to 18 digits, the point anywhere.
    QRandomGenerator random(37);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(random.bounded(18));
        QByteArray bytes = random.bounded(2) ? "-" : "";
        for (int d = 0; d < digits; ++d)
            bytes += char('0' + random.bounded(10));
        // The point goes bounded(digits + 1) places from the end. For "-123", 0 gives "-123." and
        // 3 gives "-.123", so it may stand last or right after the sign.
        bytes.insert(bytes.size() - int(random.bounded(digits + 1)), '.');
        // ASSERT ends the test at the first mismatch rather than reporting each of the 200000.
        ASSERT_EQ(std::bit_cast<quint64>(PdfContentLexer::number(bytes)),
                  std::bit_cast<quint64>(qtNumber(bytes)))
            << bytes.constData();
    }
}

} // namespace
