#include "brief/NumberPrefix.h"

#include <QString>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct PrefixCase {
    const char* name;
    QString paragraph;
    std::optional<NumberPrefix> expected;
};

class NumberPrefixTest : public testing::TestWithParam<PrefixCase> {};

TEST_P(NumberPrefixTest, RecognisesOnlyDigitsFollowedByPointAndSpace) {
    EXPECT_EQ(parseNumberPrefix(GetParam().paragraph), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paragraphs, NumberPrefixTest,
    testing::Values(
        PrefixCase{"Simple", u"3. Facts\n"_s, NumberPrefix{3, 3}},
        PrefixCase{"EmptyItem", u"4. "_s, NumberPrefix{4, 3}},
        PrefixCase{"LeadingZerosCountByValue", u"007. Facts"_s, NumberPrefix{7, 5}},
        PrefixCase{"ManyDigits", u"12345. x"_s, NumberPrefix{12345, 7}},
        PrefixCase{"NextToLargest", u"9223372036854775806. x"_s, NumberPrefix{9223372036854775806LL, 21}},
        PrefixCase{"LargestHasNoSuccessor", u"9223372036854775807. x"_s, std::nullopt},
        PrefixCase{"BeyondSixtyFourBits", u"99999999999999999999. x"_s, std::nullopt},
        PrefixCase{"NoPoint", u"3 Facts"_s, std::nullopt},
        PrefixCase{"NoSpaceAfterPoint", u"3.Facts"_s, std::nullopt},
        PrefixCase{"PointThenLineBreak", u"3.\n"_s, std::nullopt},
        PrefixCase{"PointAtTheEnd", u"3."_s, std::nullopt}, PrefixCase{"OnlyDigits", u"42"_s, std::nullopt},
        PrefixCase{"LeadingSpace", u" 3. Facts"_s, std::nullopt},
        PrefixCase{"Parenthesised", u"(3) Facts"_s, std::nullopt},
        PrefixCase{"ParenthesisSeparator", u"3) Facts"_s, std::nullopt},
        PrefixCase{"TabAfterPoint", u"3.\tFacts"_s, std::nullopt},
        PrefixCase{"SuperscriptDigit", u"3². x"_s, std::nullopt},
        PrefixCase{"DevanagariDigits", u"३. x"_s, std::nullopt},
        PrefixCase{"Fraction", u"½. x"_s, std::nullopt}, PrefixCase{"Empty", QString(), std::nullopt}),
    [](const testing::TestParamInfo<PrefixCase>& info) { return info.param.name; });

} // namespace
