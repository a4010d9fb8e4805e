/*
 * Checks that RtfWriter and RtfReader undo each other over styled documents. Each parameter case
 * is built with fill, written, and checked to be 7-bit with as many opening as closing braces. It
 * is then read back, compared run by run through styledParagraphs, and written again to compare
 * bytes. Two further tests cover an empty document that must keep its block's size, and a scale
 * that converts sizes in both directions.
 */
#include "RtfTestSupport.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Both helpers default to 26 points, so runs in a case that give no size share one size; two
// adjacent runs merge when compared only if bold, italic and points all match.
StyledRun plain(const QString& text, qreal points = 26) {
    return {text, false, false, points};
}
StyledRun bold(const QString& text, qreal points = 26) {
    return {text, true, false, points};
}

struct RoundTripCase {
    const char* name;
    StyledParagraphs paragraphs;
};

class RtfRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RtfRoundTripTest, WhatIsWrittenReadsBackRunForRun) {
    QTextDocument original;
    fill(original, GetParam().paragraphs);
    const QByteArray rtf = RtfWriter().write(original);

    for (const char c : rtf)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "RTF is 7-bit text";
    // Escaped literal braces such as \{ are counted too, so this holds only because every case's
    // literal braces come in pairs, as in CharactersRtfEscapes.
    EXPECT_EQ(rtf.count("{"), rtf.count("}")) << rtf.toStdString();

    QTextDocument read;
    ASSERT_TRUE(RtfReader().read(rtf, read));
    EXPECT_EQ(styledParagraphs(read), GetParam().paragraphs) << rtf.toStdString();
    // The reader must rebuild every format the writer emits, or this second write differs byte for
    // byte.
    EXPECT_EQ(RtfWriter().write(read), rtf) << "writing what was read gives the same bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RtfRoundTripTest,
    testing::Values(
        RoundTripCase{"BoldRuns",
                      {{plain(u"The "_s), bold(u"appellant"_s), plain(u" was "_s), bold(u"not heard."_s)}}},
        RoundTripCase{"NumberedParagraphsWithAnEmptyOneBetween",
                      {{plain(u"1. Facts"_s)}, {}, {plain(u"2. "_s), bold(u"Grounds"_s)}, {plain(u"3. "_s)}}},
        RoundTripCase{"SizesAndItalic",
                      {{plain(u"Small "_s, 14), bold(u"large"_s, 48)}, {{u"slanted"_s, false, true, 30}}}},
        RoundTripCase{"NonLatinTextAndDashes",
                      {{plain(u"धारा 302 — हत्या"_s)}, {bold(u"“Quoted” – ‘single’ café"_s)}}},
        RoundTripCase{"CharactersRtfEscapes", {{plain(u"a\\b {braces} tab\there\u00a0nbsp"_s)}}},
        RoundTripCase{"TextOutsideTheBasicPlane", {{plain(u"seal 📜 and 𝒜"_s)}}},
        RoundTripCase{"TextThatLooksLikeControlWords", {{bold(u"12"_s), plain(u"34 par fs20"_s)}}}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(RtfWriterTest, AnEmptyDocumentWritesAValidEmptyBriefThatKeepsItsSize) {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.setBlockCharFormat(runFormat(false, 20));
    const QByteArray rtf = RtfWriter().write(document);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi")) << rtf.toStdString();
    // With no scale given, the block's 20 points is written in RTF half-points: 20 × 2 = \fs40.
    EXPECT_TRUE(rtf.contains("\\fs40")) << rtf.toStdString();

    QTextDocument read;
    ASSERT_TRUE(RtfReader().read(rtf, read));
    EXPECT_TRUE(read.isEmpty());
    EXPECT_EQ(read.begin().charFormat().fontPointSize(), 20);
}

TEST(RtfWriterTest, SizesAreConvertedByTheGivenScaleBothWays) {
    // The brief's formats hold typographic points (3/4 of a design point); RTF holds design points.
    QTextDocument document;
    fill(document, {{plain(u"x"_s, 19.5)}});
    // 19.5 typographic points / 0.75 = 26 design points, written in half-points as \fs52.
    const QByteArray rtf = RtfWriter(0.75).write(document);
    EXPECT_TRUE(rtf.contains("\\fs52 x")) << rtf.toStdString();

    QTextDocument read;
    ASSERT_TRUE(RtfReader(0.75).read(rtf, read));
    // Read with the same scale, \fs52 becomes 26 design points × 0.75 = 19.5 again.
    EXPECT_EQ(styledParagraphs(read), (StyledParagraphs{{plain(u"x"_s, 19.5)}}));
}

} // namespace
