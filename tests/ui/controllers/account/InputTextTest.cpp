#include "account/InputText.h"

#include <gtest/gtest.h>

namespace {

TEST(InputTextTest, CharactersAreWhatAPersonSees) {
    const struct {
        QString text;
        qsizetype count;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {QStringLiteral("e\u0301"), 1},              // e + combining acute
        {QStringLiteral("\U0001F44D\U0001F3FD"), 1}, // thumbs up + skin tone
        {QStringLiteral("\U0001F1EE\U0001F1F3"), 1}, // flag: two regional indicators
        {QStringLiteral("\u0915\u094D\u0937"), 1},   // Devanagari conjunct
        {QStringLiteral("a b"), 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InputText::characterCount(c.text), c.count) << c.text.toStdString();
}

TEST(InputTextTest, TrimmingTakesHorizontalSpaceOnly) {
    const struct {
        QString text;
        QString trimmed;
    } cases[] = {
        {QStringLiteral("  a b  "), QStringLiteral("a b")},
        {QStringLiteral("\ta\t"), QStringLiteral("a")},
        {QStringLiteral("\u00A0a\u2003"), QStringLiteral("a")},
        {QStringLiteral("a\n"), QStringLiteral("a\n")},
        {QStringLiteral("\n a"), QStringLiteral("\n a")},
        {QStringLiteral("   "), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InputText::trimmedHorizontally(c.text), c.trimmed) << c.text.toStdString();
}

} // namespace
