#include "brief/BriefFontSize.h"

#include "core/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct StoredCase {
    const char* name;
    const char* iniValue; // null: nothing stored
    double expected;
};

class BriefFontSizeStoredTest : public testing::TestWithParam<StoredCase> {};

TEST_P(BriefFontSizeStoredTest, ReadsAFiniteNumberElseTheDefault) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.ini"_s);
    if (GetParam().iniValue) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[General]\nbriefFontSize=") + GetParam().iniValue + "\n");
    }
    const Settings settings(path, QSettings::IniFormat);
    EXPECT_EQ(BriefFontSize::stored(settings), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, BriefFontSizeStoredTest,
                         testing::Values(StoredCase{"Absent", nullptr, 26}, StoredCase{"Stored", "30", 30},
                                         StoredCase{"OddAndFractional", "15.5", 15.5},
                                         StoredCase{"OutsideTheSteps", "50", 50},
                                         StoredCase{"Small", "13", 13}, StoredCase{"NotANumber", "nan", 26},
                                         StoredCase{"Infinite", "inf", 26},
                                         StoredCase{"NegativeInfinite", "-inf", 26},
                                         StoredCase{"Text", "large", 26}, StoredCase{"Zero", "0", 26},
                                         StoredCase{"Negative", "-12", 26}),
                         [](const testing::TestParamInfo<StoredCase>& info) { return info.param.name; });

TEST(BriefFontSizeTest, StepsStopAtTheBounds) {
    // From the default, "Smaller text" six times, then it is disabled.
    double size = BriefFontSize::kDefault;
    QList<double> seen;
    while (BriefFontSize::canShrink(size)) {
        size = *BriefFontSize::stepped(size, -2);
        seen.append(size);
    }
    EXPECT_EQ(seen, (QList<double>{24, 22, 20, 18, 16, 14}));

    struct Step {
        double from, delta;
        std::optional<double> to;
    };
    for (const Step& s :
         {Step{46, 2, 48}, Step{48, 2, std::nullopt}, Step{50, -2, 48}, Step{50, 2, 48}, Step{13, 2, 15},
          Step{13, -2, 14}, Step{15, 2, 17}, Step{47, 2, 48}, Step{14, -2, std::nullopt}})
        EXPECT_EQ(BriefFontSize::stepped(s.from, s.delta), s.to) << s.from << " + " << s.delta;

    EXPECT_FALSE(BriefFontSize::canGrow(50));
    EXPECT_TRUE(BriefFontSize::canShrink(50));
    EXPECT_FALSE(BriefFontSize::canShrink(13));
    EXPECT_TRUE(BriefFontSize::canGrow(13));
}

} // namespace
