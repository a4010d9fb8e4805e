#include "pdf/ColorHex.h"

#include <gtest/gtest.h>

namespace {

struct ColorCase {
    const char* text;
    int red, green, blue, alpha;
};

class ColorHexTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorHexTest, ReadsTheScannerWay) {
    const ColorCase& c = GetParam();
    QColor color = colorFromHex(QString::fromUtf8(c.text));
    EXPECT_EQ(color.red(), c.red) << c.text;
    EXPECT_EQ(color.green(), c.green) << c.text;
    EXPECT_EQ(color.blue(), c.blue) << c.text;
    EXPECT_EQ(color.alpha(), c.alpha) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ColorHexTest,
    ::testing::Values(ColorCase{"#FFD60A", 255, 214, 10, 255}, ColorCase{"FFD60A", 255, 214, 10, 255},
                      ColorCase{" #ffd60a\n", 255, 214, 10, 255}, ColorCase{"#0A84FF80", 10, 132, 255, 128},
                      // Three characters are RRGGBB of the number 0xFFF.
                      ColorCase{"#FFF", 0, 15, 255, 255},
                      // Eight characters stay RRGGBBAA even when the digits stop early (0x12345).
                      ColorCase{"12345Z78", 0, 1, 35, 69}, ColorCase{"", 255, 255, 255, 255},
                      ColorCase{"#", 255, 255, 255, 255}, ColorCase{"#GG0000", 255, 255, 255, 255},
                      ColorCase{"yellow", 255, 255, 255, 255},
                      // Only one "#" is removed; the second stops the scan at once.
                      ColorCase{"##FFD60A", 255, 255, 255, 255},
                      // The "0x" prefix is read, and counts towards the eight characters.
                      ColorCase{"0x30B0C7", 0, 0x30, 0xB0, 0xC7},
                      // An overlong run of digits saturates like a 64-bit scanner.
                      ColorCase{"123456789ABCDEF0123", 255, 255, 255, 255}));

} // namespace
