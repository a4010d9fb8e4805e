#include "text/ParagraphMatching.h"

#include <gtest/gtest.h>

namespace {

// Letters as paragraphs: "abc" is three paragraphs.
QList<int> numbers(const char* text) {
    QList<int> out;
    for (const char* c = text; *c; ++c)
        out.append(*c);
    return out;
}

TEST(ParagraphMatching, KeepsALongestCommonSubsequence) {
    const struct {
        const char* from;
        const char* to;
        QList<qsizetype> expected;
    } cases[] = {
        {"abc", "abc", {0, 1, 2}}, {"abc", "axc", {0, -1, 2}},      {"abc", "", {-1, -1, -1}},
        {"", "abc", {}},           {"abcd", "bcda", {-1, 0, 1, 2}}, {"aba", "ab", {0, 1, -1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParagraphMatching::matching(numbers(c.from), numbers(c.to)), c.expected)
            << c.from << " " << c.to;
}

// Past the limit of paragraph-by-paragraph comparison, paragraphs found once on each side still
// line the two lists up.
TEST(ParagraphMatching, LongListsLineUpOnParagraphsFoundOnce) {
    QList<int> from, to;
    for (int i = 0; i < 6000; ++i)
        from.append(i);
    to = from;
    to[2] = -1;
    to[3000] = -2;
    to.insert(10, -3);
    ASSERT_GT(qint64(5999) * 5999, ParagraphMatching::kMostCompared);
    const QList<qsizetype> matched = ParagraphMatching::matching(from, to);
    EXPECT_EQ(matched[2], -1);
    EXPECT_EQ(matched[3000], -1);
    EXPECT_EQ(matched[0], 0);
    EXPECT_EQ(matched[11], 12);
    EXPECT_EQ(matched[5999], 6000);
}

} // namespace
