/*
 * Tests RtfParagraphMerge::merge, a three-way merge of RTF texts (base, ours, theirs) paragraph by
 * paragraph. rtfOf writes StyledParagraphs through fill and RtfWriter, and read parses a result
 * back into StyledParagraphs, so outcomes compare by text and look rather than by bytes. The cases
 * cover a change on each side, a paragraph changed on both sides (both versions kept, theirs
 * first, and counted in bothChanged), an empty or absent base, and input that is not RTF.
 */
#include "rtf/RtfParagraphMerge.h"

#include "RtfTestSupport.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray rtfOf(const StyledParagraphs& paragraphs) {
    QTextDocument document;
    fill(document, paragraphs);
    return RtfWriter().write(document);
}

StyledParagraphs read(const QByteArray& rtf) {
    QTextDocument document;
    // EXPECT rather than ASSERT, because Google Test's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(RtfReader().read(rtf, document));
    return styledParagraphs(document);
}

QList<StyledRun> plain(const QString& text) {
    return {{text, false, false, 12}};
}

TEST(RtfParagraphMerge, MergesParagraphsAndKeepsEachOnesLook) {
    const QList<StyledRun> facts{{u"1. Facts of the "_s, false, false, 12}, {u"case"_s, true, false, 12}};
    const QList<StyledRun> grounds{{u"2. Grounds: "_s, true, false, 12}, {u"धारा 302"_s, false, true, 14}};
    const StyledParagraphs base{facts, grounds, plain(u"3. Relief"_s)};
    // We make "case" plain; they add a paragraph at the end.
    StyledParagraphs ours = base;
    // Only the look of "case" changes, so the paragraph's text stays the same and only its runs
    // differ.
    ours[0] = plain(u"1. Facts of the case"_s);
    StyledParagraphs theirs = base;
    theirs.append(plain(u"4. Costs"_s));

    const auto result = RtfParagraphMerge::merge(rtfOf(base), rtfOf(ours), rtfOf(theirs));
    // Each paragraph changed on one side only, so none is counted as changed by both.
    EXPECT_EQ(result.bothChanged, 0);
    EXPECT_EQ(read(result.rtf), (StyledParagraphs{plain(u"1. Facts of the case"_s), grounds,
                                                  plain(u"3. Relief"_s), plain(u"4. Costs"_s)}));
    // Equal counts of opening and closing braces are a rough check that splicing paragraphs left
    // every group balanced.
    EXPECT_EQ(result.rtf.count('{'), result.rtf.count('}')) << "its groups are whole";
}

TEST(RtfParagraphMerge, AParagraphBothChangedIsKeptTwiceAndCounted) {
    const StyledParagraphs base{plain(u"a"_s), plain(u"b"_s), plain(u"c"_s)};
    const StyledParagraphs ours{plain(u"a"_s), {{u"b, ours"_s, true, false, 12}}, plain(u"c"_s)};
    const StyledParagraphs theirs{plain(u"a"_s), plain(u"b, theirs"_s), plain(u"c"_s)};
    const auto result = RtfParagraphMerge::merge(rtfOf(base), rtfOf(ours), rtfOf(theirs));
    EXPECT_EQ(result.bothChanged, 1);
    // Both versions of the second paragraph stay in place, theirs first, then ours with its bold
    // look.
    EXPECT_EQ(read(result.rtf),
              (StyledParagraphs{
                  plain(u"a"_s), plain(u"b, theirs"_s), {{u"b, ours"_s, true, false, 12}}, plain(u"c"_s)}));
}

TEST(RtfParagraphMerge, EmptyBriefsAndTextsThatAreNotRtf) {
    const QByteArray empty = rtfOf({});
    const QByteArray ours = rtfOf({plain(u"ours"_s)});
    const QByteArray theirs = rtfOf({plain(u"theirs"_s)});
    // An empty brief, or none, as the base: both texts whole, theirs first, no paragraph changed twice.
    for (const std::optional<QByteArray>& base : {std::optional(empty), std::optional<QByteArray>()}) {
        const auto result = RtfParagraphMerge::merge(base, ours, theirs);
        EXPECT_EQ(read(result.rtf), (StyledParagraphs{plain(u"theirs"_s), plain(u"ours"_s)}));
        EXPECT_EQ(result.bothChanged, 0);
    }
    // Ours emptied a paragraph that theirs left unchanged, so the result is a single empty
    // paragraph.
    EXPECT_EQ(read(RtfParagraphMerge::merge(ours, empty, ours).rtf), StyledParagraphs{{}})
        << "emptied here, unchanged there: empty";
    // When one side is not RTF, the result is the other side's bytes exactly.
    EXPECT_EQ(RtfParagraphMerge::merge(empty, ours, "not rtf").rtf, ours);
    EXPECT_EQ(RtfParagraphMerge::merge(empty, "not rtf", theirs).rtf, theirs);
}

} // namespace
