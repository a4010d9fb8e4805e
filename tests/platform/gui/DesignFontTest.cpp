#include "design/DesignFont.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

TEST(DesignFontTest, ADesignPointIsOnePixelOnA96DpiScreen) {
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
    const struct {
        qreal designPoints;
        qreal typographic;
    } cases[] = {{24, 18}, {12.5, 9.375}, {14.5, 10.875}, {16, 12}};
    for (const auto& c : cases) {
        const QFont font = designFont(c.designPoints);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.typographic) << c.designPoints;
    }
    EXPECT_EQ(QFontInfo(designFont(24)).pixelSize(), 24);
    EXPECT_EQ(QFontInfo(designFont(16, QFont::DemiBold)).pixelSize(), 16);
}

TEST(DesignFontTest, WeightsDesignsAndTextStyles) {
    EXPECT_EQ(designFont(15, QFont::DemiBold).weight(), QFont::DemiBold);
    EXPECT_EQ(designFont(12.5, QFont::Normal, FontDesign::Serif).styleHint(), QFont::Serif);
    EXPECT_TRUE(QFontInfo(designFont(10, QFont::Normal, FontDesign::Monospaced)).fixedPitch());
    EXPECT_DOUBLE_EQ(textStyleFont(TextStyle::Footnote).pointSizeF(), typographicPointSize(13));
    EXPECT_EQ(textStyleFont(TextStyle::Headline).weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(textStyleFont(TextStyle::LargeTitle).pointSizeF(), typographicPointSize(34));
}

TEST(DesignFontTest, SrgbComponents) {
    const QColor actionBlue = srgb(0.106, 0.373, 0.851);
    EXPECT_EQ(actionBlue.red(), 27);
    EXPECT_EQ(actionBlue.green(), 95);
    EXPECT_EQ(actionBlue.blue(), 217);
    EXPECT_EQ(srgb(0, 0, 0, 0.5).alpha(), 128);
}

} // namespace
