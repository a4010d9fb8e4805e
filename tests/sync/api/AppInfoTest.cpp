/*
 * Checks that AppInfo::versionString formats "v<short> (<build>)", writing ? for any part that is
 * missing or not text.
 */
#include "sync/api/AppInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(AppInfo, VersionTextShowsMissingOrNonTextValuesAsQuestionMarks) {
    const struct {
        QVariant shortVersion;
        QVariant build;
        const char* expected;
    } cases[] = {
        {QStringLiteral("1.4.2"), QStringLiteral("87"), "v1.4.2 (87)"},
        {QVariant(), QVariant(), "v? (?)"},
        {QVariant(142), QStringLiteral("87"), "v? (87)"},
        {QStringLiteral("1.4.2"), QVariant(), "v1.4.2 (?)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppInfo::versionString(c.shortVersion, c.build), QString::fromLatin1(c.expected));
}

TEST(AppInfo, BuildValuesComeFromTheBuild) {
    // Without arguments it must start with v0. and contain no ?, so both build values were set.
    EXPECT_TRUE(AppInfo::versionString().startsWith(QStringLiteral("v0.")));
    EXPECT_FALSE(AppInfo::versionString().contains(u'?'));
}

} // namespace
