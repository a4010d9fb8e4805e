/*
 * Tests ParagraphId's sixteen-digit hex form and how ids set on blocks through ParagraphIds travel
 * through RtfWriter, RtfReader and IncrementalRtfWriter as a tavrinpid group. idsOf and textsOf
 * list each block's id and text in order, and giveIds sets ids on the first blocks, one per list
 * entry. The tests check a full round trip, which malformed, zero or repeated ids the reader
 * drops, that the incremental writer keeps matching a full write after an id is added and removed,
 * and that a 20000-paragraph document keeps every id.
 */
#include "RtfTestSupport.h"
#include "rtf/IncrementalRtfWriter.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "text/ParagraphId.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QList<ParagraphId> idsOf(const QTextDocument& document) {
    QList<ParagraphId> ids;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        ids.append(ParagraphIds::of(block));
    return ids;
}

QStringList textsOf(const QTextDocument& document) {
    QStringList texts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        texts.append(block.text());
    return texts;
}

void giveIds(QTextDocument& document, const QList<ParagraphId>& ids) {
    qsizetype i = 0;
    // Stops when either the blocks or the ids run out, so a shorter list leaves later blocks as
    // they are.
    for (QTextBlock block = document.begin(); block.isValid() && i < ids.size(); block = block.next(), ++i) {
        QTextCursor cursor(block);
        ParagraphIds::set(cursor, ids[i]);
    }
}

// Brace-initialises ParagraphId from the value; a default-constructed id, written {}, is the null
// id the cases expect for paragraphs without one.
ParagraphId id(quint64 value) {
    return {value};
}

} // namespace

TEST(ParagraphIdTest, HexFormIsSixteenDigitsAndOnlyThatReadsBack) {
    EXPECT_EQ(id(0x1f).toHex(), "000000000000001f");
    EXPECT_EQ(ParagraphId::fromHex("000000000000001f"), id(0x1f));
    // Upper-case digits read back too, and the all-ones value is a valid id.
    EXPECT_EQ(ParagraphId::fromHex("FFFFFFFFFFFFFFFF"), id(~quint64(0)));
    // Rejected in turn: empty, too short, all zeros (the null id), a non-hex digit, seventeen
    // digits and a leading space.
    for (const char* bad :
         {"", "1f", "0000000000000000", "000000000000001g", "0000000000000001f", " 00000000000001f"})
        EXPECT_FALSE(ParagraphId::fromHex(bad)) << bad;
    EXPECT_FALSE(ParagraphId::make().isNull());
    EXPECT_NE(ParagraphId::make(), ParagraphId::make());
}

TEST(RtfParagraphIdTest, IdentitiesRoundTripWithTheTextAndOtherReadersSeeNoneOfThem) {
    QTextDocument original;
    fill(original, {{{u"1. Facts"_s, false, false, 26}}, {}, {{u"2. Grounds"_s, true, false, 26}}});
    // The empty middle paragraph gets no id, and a null id is expected back for it.
    const QList<ParagraphId> ids = {id(0xa1), {}, id(0xc3)};
    giveIds(original, ids);
    const QByteArray rtf = RtfWriter().write(original);
    // The id is written as a "\*" group, the RTF mark that lets a reader which does not know the
    // control word skip the whole group.
    EXPECT_TRUE(rtf.contains("{\\*\\tavrinpid 00000000000000a1}")) << rtf.toStdString();

    QTextDocument read;
    ASSERT_TRUE(RtfReader().read(rtf, read));
    EXPECT_EQ(idsOf(read), ids);
    EXPECT_EQ(textsOf(read), QStringList({u"1. Facts"_s, QString(), u"2. Grounds"_s}));
    EXPECT_EQ(styledParagraphs(read), styledParagraphs(original));
    // Writing what was read gives the same bytes, so the reader keeps everything this writer puts
    // out.
    EXPECT_EQ(RtfWriter().write(read), rtf);
}

TEST(RtfParagraphIdTest, WhatTheBytesClaimIsTakenOnlyWhenWellFormedAndUnique) {
    struct Case {
        const char* name;
        const char* body;
        QList<ParagraphId> ids;
    };
    // Each body is wrapped in an rtf1 header; ids lists the expected id of each paragraph in
    // order.
    const QList<Case> cases = {
        {"ShortDigits", "{\\*\\tavrinpid 1f}A\\par B", {{}, {}}},
        {"NotHex", "{\\*\\tavrinpid 000000000000zz1f}A", {{}}},
        {"Zero", "{\\*\\tavrinpid 0000000000000000}A", {{}}},
        {"TwoForOneParagraphFirstWins",
         "{\\*\\tavrinpid 0000000000000001}{\\*\\tavrinpid 0000000000000002}A\\par B",
         {id(1), {}}},
        {"SameIdTwiceOnlyTheFirstParagraph",
         "{\\*\\tavrinpid 0000000000000001}A\\par {\\*\\tavrinpid 0000000000000001}B",
         {id(1), {}}},
        {"AfterTheTextStillItsParagraph", "A{\\*\\tavrinpid 0000000000000007}\\par B", {id(7), {}}},
        {"WithoutTheStarStillAnIdentity", "{\\tavrinpid 0000000000000009}A", {id(9)}},
    };
    for (const Case& c : cases) {
        QTextDocument read;
        ASSERT_TRUE(RtfReader().read(QByteArray("{\\rtf1\\ansi ") + c.body + "}", read)) << c.name;
        EXPECT_EQ(idsOf(read), c.ids) << c.name;
        // No paragraph text may contain '0', so an id's digits never reach the visible text.
        for (const QString& text : textsOf(read))
            EXPECT_FALSE(text.contains(u'0')) << c.name << ": digits shown as text: " << text.toStdString();
    }
}

TEST(RtfParagraphIdTest, TheIncrementalWriterWritesAnIdentityGivenLaterAndItsRemoval) {
    QTextDocument document;
    fill(document, {{{u"one"_s, false, false, 26}}, {{u"two"_s, false, false, 26}}});
    IncrementalRtfWriter incremental(&document);
    // Before any change the incremental writer must already equal a full write.
    EXPECT_EQ(incremental.write(), RtfWriter().write(document));

    QTextCursor second(document.findBlockByNumber(1));
    ParagraphIds::set(second, id(0xbeef));
    EXPECT_EQ(incremental.write(), RtfWriter().write(document));
    EXPECT_TRUE(incremental.write().contains("000000000000beef"));

    // Setting the null id removes it, and no trace of the control word is left in the output.
    ParagraphIds::set(second, {});
    EXPECT_EQ(incremental.write(), RtfWriter().write(document));
    EXPECT_FALSE(incremental.write().contains("tavrinpid"));
}

TEST(RtfParagraphIdTest, ATwentyThousandParagraphBriefKeepsEveryIdentity) {
    QTextDocument original;
    StyledParagraphs paragraphs;
    QList<ParagraphId> ids;
    for (int i = 0; i < 20000; ++i) {
        // Every seventh paragraph is bold, so changes of look pass through the writer alongside
        // the ids.
        paragraphs.append({{u"Paragraph %1"_s.arg(i), i % 7 == 0, false, 26}});
        // 7919 * i + 1 keeps the ids distinct and never zero; i = 2 gives 15839.
        ids.append(id(quint64(i) * 7919 + 1));
    }
    fill(original, paragraphs);
    giveIds(original, ids);
    QTextDocument read;
    ASSERT_TRUE(RtfReader().read(RtfWriter().write(original), read));
    EXPECT_EQ(idsOf(read), ids);
}
