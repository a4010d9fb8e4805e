/*
 * Tests RtfReader::read into a QTextDocument. Two realistic documents are compared paragraph by
 * paragraph with their expected looks. A parameterised table of malformed inputs gives whether
 * each reads as RTF and the text recovered. Further tests check the limits on input size, font
 * size, breaks and runs per paragraph, that floods of look changes and paragraphs finish in one
 * pass without leaving an undo step, and that 3000 seeded mutations of a document never crash the
 * reader. readText reads into a fresh document and returns its plain text, setting ok to the
 * reader's result when asked.
 */
#include "rtf/RtfReader.h"

#include "RtfTestSupport.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString readText(const QByteArray& rtf, bool* ok = nullptr) {
    QTextDocument document;
    const bool read = RtfReader().read(rtf, document);
    if (ok)
        *ok = read;
    // The text is returned even when the read fails, so what was recovered before a fault can be
    // checked.
    return document.toPlainText();
}

TEST(RtfReaderTest, ReadsACocoaStyleDocument) {
    // As the macOS text system writes a brief: tables, Cocoa header words, a bold font of its own,
    // backslash-newline paragraphs, "\'hh" in Windows-1252 and "\uN" with "\uc0".
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2761\n"
        "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;"
        "\\f1\\fswiss\\fcharset0 Helvetica-Bold;}\n"
        "{\\colortbl;\\red255\\green255\\blue255;\\red0\\green0\\blue0;}\n"
        "{\\*\\expandedcolortbl;;\\cssrgb\\c0\\c0\\c0;}\n"
        "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
        "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n"
        "\n"
        "\\f0\\fs52 \\cf2 1. The appellant\\'92s case \\'97 \n"
        "\\f1\\b summary\n"
        "\\f0\\b0 \\\n"
        "\\\n"
        "2. \\uc0\\u2343 \\u2366 \\u2352 \\u2366  302 caf\\'e9\\\n"
        "\\i\\fs28 small}";
    QTextDocument document;
    ASSERT_TRUE(RtfReader().read(rtf, document));
    // \fs52 is in half points, so 26 points, and \fs28 gives 14; the two backslash-newlines end
    // the first paragraph and leave the second empty; the bold font and \b together give the bold
    // run.
    const StyledParagraphs expected = {
        {{u"1. The appellant’s case — "_s, false, false, 26}, {u"summary"_s, true, false, 26}},
        {},
        {{u"2. धारा 302 café"_s, false, false, 26}},
        {{u"small"_s, false, true, 14}},
    };
    EXPECT_EQ(styledParagraphs(document), expected);
}

TEST(RtfReaderTest, ReadsAWordProcessorDocument) {
    // Word-style: stylesheet, info and list tables, "\uN" with a "\'hh" fallback under "\uc1",
    // "\par" paragraphs, groups that scope bold, a hyperlink field and a picture.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2 Times New Roman;}}"
        "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Brief}{\\author A}}"
        "{\\*\\generator Riched20 10.0;}\\viewkind4\\uc1\n"
        "\\pard\\sa200\\sl276\\slmult1\\f0\\fs24 Held \\u8212\\'97 {\\b not} liable.\\par\n"
        "See {\\field{\\*\\fldinst{HYPERLINK \"https://example.test\"}}{\\fldrslt{\\ul the order}}}"
        "{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}.\\par\n"
        "}";
    QTextDocument document;
    ASSERT_TRUE(RtfReader().read(rtf, document));
    const StyledParagraphs expected = {
        {{u"Held — "_s, false, false, 12}, {u"not"_s, true, false, 12}, {u" liable."_s, false, false, 12}},
        {{u"See the order."_s, false, false, 12}},
        {},
    };
    EXPECT_EQ(styledParagraphs(document), expected);
}

struct HostileCase {
    const char* name;
    QByteArray rtf;
    bool readsAsRtf;
    QString text;
};

// Each HostileCase becomes its own test, named by its name field.
class RtfHostileInputTest : public testing::TestWithParam<HostileCase> {};

TEST_P(RtfHostileInputTest, GivesTheTextBeforeTheFaultAndNeverCrashes) {
    bool ok = false;
    const QString text = readText(GetParam().rtf, &ok);
    // ok is false only for input that is not RTF at all; the recovered text is compared either
    // way.
    EXPECT_EQ(ok, GetParam().readsAsRtf);
    EXPECT_EQ(text, GetParam().text);
}

// Wraps inside in depth opening braces and as many closing ones; depth 50 is read, while 100000 is
// dropped whole, escaped brace included.
QByteArray nested(int depth, const QByteArray& inside) {
    return QByteArray(depth, '{') + inside + QByteArray(depth, '}');
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RtfHostileInputTest,
    testing::Values(
        HostileCase{"Empty", "", false, {}}, HostileCase{"PlainText", "Just some text", false, {}},
        HostileCase{"HtmlInstead", "<html><b>x</b></html>", false, {}},
        HostileCase{"Unclosed", "{\\rtf1 abc{\\b def", true, u"abcdef"_s},
        HostileCase{"TooManyClosingBraces", "{\\rtf1 abc}}}} trailing", true, u"abc"_s},
        HostileCase{"StrayClosingBraceInside", "{\\rtf1 a{b}}c}", true, u"ab"_s},
        HostileCase{"NestingWithinTheLimit", "{\\rtf1 x" + nested(50, "y") + "z}", true, u"xyz"_s},
        HostileCase{"NestingBeyondTheLimitIsSkipped", "{\\rtf1 x" + nested(100000, "y\\}") + "z}", true,
                    u"xz"_s},
        HostileCase{
            "HugeNumbers",
            "{\\rtf1\\fs99999999999999999999 big\\uc99999999999\\uc0 \\u99999999999 x\\u-99999999999 y"
            "\\ansicpg-99999999999 \\'e9}",
            true, u"bigxy\u00e9"_s},
        HostileCase{"TruncatedHexEscape", "{\\rtf1 abc\\'4", true, u"abc"_s},
        HostileCase{"BadHexEscape", "{\\rtf1 a\\'zzb}", true, u"azzb"_s},
        HostileCase{"HalfHexEscape", "{\\rtf1 a\\'4zb}", true, u"azb"_s},
        HostileCase{"UpperCaseHexEscape", "{\\rtf1 caf\\'E9}", true, u"caf\u00e9"_s},
        HostileCase{"TruncatedBackslash", "{\\rtf1 abc\\", true, u"abc"_s},
        HostileCase{"TruncatedUnicode", "{\\rtf1 abc\\u", true, u"abc"_s},
        HostileCase{"TruncatedControlWordParameter", "{\\rtf1 abc\\fs-9", true, u"abc"_s},
        HostileCase{"BinaryDataLongerThanTheInput", "{\\rtf1 a\\bin999999999 xyz}", true, u"a"_s},
        HostileCase{"BinaryDataIsNotText", "{\\rtf1 a\\bin3 {}\\b}", true, u"ab"_s},
        HostileCase{"LoneSurrogate", "{\\rtf1 \\u-10179?x}", true, u"\ufffdx"_s},
        HostileCase{"SurrogatePair", "{\\rtf1 \\u-10179?\\u-8704?}", true, u"\U0001F600"_s},
        HostileCase{"ControlCharacters", "{\\rtf1 a\\'00\\'07b\\u10?c}", true, u"abc"_s},
        HostileCase{"UnknownIgnorableDestination", "{\\rtf1 a{\\*\\mystery hidden {nested}}b}", true,
                    u"ab"_s},
        HostileCase{
            "ObjectsAndPictures",
            "{\\rtf1 a{\\object\\objemb{\\*\\objdata 0105}{\\result shown?}}b{\\pict\\wmetafile8 ff}c}", true,
            u"abc"_s},
        HostileCase{"FallbackCountingUnderUc2", "{\\rtf1\\uc2 \\u8212 ab c{\\uc0\\u8211 d}}", true,
                    u"\u2014 c\u2013d"_s},
        HostileCase{"FallbackEndsAtAGroup", "{\\rtf1\\uc3\\u8212{x}yz}", true, u"\u2014xyz"_s},
        HostileCase{"VeryLongControlWord", "{\\rtf1 a\\" + QByteArray(100000, 'x') + " b}", true, u"ab"_s},
        HostileCase{"OtherCodePageReadAsLatin1", "{\\rtf1\\ansicpg1251 \\'c0\\'80}", true, u"\u00c0\u0080"_s},
        HostileCase{"Windows1252Gaps", "{\\rtf1 \\'81\\'80}", true, u"\ufffd\u20ac"_s},
        HostileCase{"BreaksGivenAsCharacters", "{\\rtf1 a\\u8233?b\\u8232?c}", true, u"a\nb\nc"_s},
        HostileCase{"FrameMarks", "{\\rtf1 a\\u-560?b\\u-559?c}", true, u"abc"_s}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST(RtfReaderTest, InputLargerThanTheLimitIsNotRead) {
    QByteArray rtf = "{\\rtf1 ";
    // The text alone is kMaxInputBytes long, so with the header and closing brace the input is
    // just over the limit.
    rtf.append(QByteArray(RtfReader::kMaxInputBytes, 'a'));
    rtf.append('}');
    QTextDocument document;
    document.setPlainText(u"left over"_s);
    EXPECT_FALSE(RtfReader().read(rtf, document));
    // A refused read still clears the document, so no earlier text is left.
    EXPECT_TRUE(document.isEmpty());
}

TEST(RtfReaderTest, SizesAreKeptWithinReadableBounds) {
    QTextDocument document;
    // \fs is in half points: \fs0 and a negative size become 1 point, and \fs100000, 50000 points,
    // is held to 400.
    ASSERT_TRUE(RtfReader().read("{\\rtf1\\fs0 tiny\\par\\fs-40 negative\\par\\fs100000 huge}", document));
    const StyledParagraphs paragraphs = styledParagraphs(document);
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs[0][0].points, 1);
    EXPECT_EQ(paragraphs[1][0].points, 1);
    EXPECT_EQ(paragraphs[2][0].points, 400);
}

// Controls that flip the look back and forth, and floods of paragraphs: at these sizes a reader that
// is quadratic in them, or that lays out or records each piece as an edit, does not finish (the
// suite's time-out is the failure).
TEST(RtfReaderTest, FlipsAndParagraphFloodsAreReadInOnePass) {
    // Look changes with no text between them leave one run; changes between letters are held to
    // kMaxRunsPerParagraph runs; setting the same look again adds none; kMaxLines \par controls
    // give kMaxLines + 1 paragraphs and no runs.
    const int flips = 200000;
    const struct {
        const char* name;
        QByteArray rtf;
        QString text;
        int paragraphs;
        qsizetype maxRunsInAParagraph; // of different look in a row
    } cases[] = {
        {"bold flips without text", "{\\rtf1 " + QByteArray("\\b\\b0").repeated(flips) + " x}", u"x"_s, 1, 1},
        {"size flips without text", "{\\rtf1 " + QByteArray("\\fs20\\fs40").repeated(flips) + " x}", u"x"_s,
         1, 1},
        {"bold flips between letters", "{\\rtf1 " + QByteArray("\\b a\\b0 b").repeated(flips / 2) + "}",
         u"ab"_s.repeated(flips / 2), 1, RtfReader::kMaxRunsPerParagraph},
        {"size flips between letters", "{\\rtf1 " + QByteArray("\\fs20 a\\fs40 b").repeated(flips / 2) + "}",
         u"ab"_s.repeated(flips / 2), 1, RtfReader::kMaxRunsPerParagraph},
        {"same look set again and again", "{\\rtf1 " + QByteArray("\\b a\\b b").repeated(flips / 2) + "}",
         u"ab"_s.repeated(flips / 2), 1, 1},
        {"as many paragraphs as are read",
         "{\\rtf1 " + QByteArray("\\par").repeated(RtfReader::kMaxLines) + "}",
         QString(RtfReader::kMaxLines, u'\n'), int(RtfReader::kMaxLines) + 1, 0},
    };
    for (const auto& c : cases) {
        QTextDocument document;
        ASSERT_TRUE(RtfReader().read(c.rtf, document)) << c.name;
        EXPECT_EQ(document.toPlainText(), c.text) << c.name;
        EXPECT_EQ(document.blockCount(), c.paragraphs) << c.name;
        qsizetype runs = 0;
        for (const auto& paragraph : styledParagraphs(document))
            runs = std::max(runs, paragraph.size());
        EXPECT_EQ(runs, c.maxRunsInAParagraph) << c.name;
        // What was read is where editing starts, not an edit to undo.
        EXPECT_FALSE(document.isUndoAvailable()) << c.name;
        // Undo stays enabled after reading, so editing can still be undone.
        EXPECT_TRUE(document.isUndoRedoEnabled()) << c.name;
    }
}

TEST(RtfReaderTest, MoreBreaksThanTheBoundAreNotRead) {
    // kMaxLines / 2 \par and kMaxLines / 2 + 1 \line together come to one more break than the
    // bound, so \line counts as \par does.
    const QByteArray over = QByteArray("\\par").repeated(RtfReader::kMaxLines / 2) +
                            QByteArray("\\line").repeated(RtfReader::kMaxLines / 2 + 1);
    QTextDocument document;
    // Breaks written as characters count as the control words do.
    for (const QByteArray& breaks : {over, QByteArray("\\u8233?").repeated(RtfReader::kMaxLines + 1),
                                     QByteArray("\\u8232?").repeated(RtfReader::kMaxLines + 1)}) {
        document.setPlainText(u"left over"_s);
        EXPECT_FALSE(RtfReader().read("{\\rtf1 " + breaks + " tail}", document)) << breaks.left(8).data();
        // Each refused read leaves the document empty, not holding "left over".
        EXPECT_TRUE(document.isEmpty());
    }
    // Breaks in destinations that are not shown do not count.
    EXPECT_TRUE(RtfReader().read("{\\rtf1 {\\*\\x " + over + "}shown}", document));
    EXPECT_EQ(document.toPlainText(), u"shown"_s);
}

TEST(RtfReaderTest, AParagraphPastTheBoundOfRunsKeepsItsTextInTheLookOfItsLastRun) {
    const int bound = RtfReader::kMaxRunsPerParagraph;
    // With bound 4, the letters "abababab" in alternating looks give eight runs: the first three
    // (a bold, b, a bold) are kept and the fourth holds "babab" in the plain look of the last
    // letter.
    QByteArray rtf = "{\\rtf1 " + QByteArray("\\b a\\b0 b").repeated(bound) + "\\par \\b c\\b0 d}";
    QTextDocument document;
    ASSERT_TRUE(RtfReader().read(rtf, document));
    const StyledParagraphs paragraphs = styledParagraphs(document);
    ASSERT_EQ(paragraphs.size(), 2);
    ASSERT_EQ(paragraphs[0].size(), bound);
    EXPECT_TRUE(paragraphs[0][bound - 2].bold);
    EXPECT_FALSE(paragraphs[0].last().bold);
    EXPECT_EQ(paragraphs[0].last().text, u"ab"_s.repeated(bound / 2 + 1).mid(1));
    // The next paragraph starts afresh.
    const QList<StyledRun> second = {{u"c"_s, true, false, 12}, {u"d"_s, false, false, 12}};
    EXPECT_EQ(paragraphs[1], second);
}

TEST(RtfReaderTest, MutatedDocumentsNeverCrashTheReader) {
    // A deterministic stand-in for the fuzzer in every test run: flips, cuts and splices of a
    // document that uses every construct the reader knows.
    const QByteArray seed = "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\fonttbl{\\f0 Helvetica;}}{\\*\\x y}"
                            "\\f0\\fs52 1. \\b Bold\\b0  \\i it\\i0 \\'97\\u2325?\\\n{\\field{\\*\\fldinst x}"
                            "{\\fldrslt r}}\\bin2 ab{\\pict 00}\\line\\tab\\~\\_\\-\\par}";
    // Replacement bytes are the ones RTF gives meaning to: braces, backslash, escape marks,
    // digits, hex letters, minus, space, '?' and newline.
    const QByteArray alphabet = "{}\\'*0123456789abcdefu- ?\n";
    // A fixed seed makes every round the same on each run.
    QRandomGenerator random(25);
    for (int round = 0; round < 3000; ++round) {
        QByteArray input = seed;
        const int edits = 1 + int(random.bounded(8));
        for (int e = 0; e < edits && !input.isEmpty(); ++e) {
            const qsizetype at = random.bounded(int(input.size()));
            // Each edit replaces a byte, removes 1 to 11 bytes or inserts 1 to 23 bytes taken from
            // the seed, since bounded's upper limit is exclusive.
            switch (random.bounded(3)) {
            case 0:
                input[at] = alphabet[random.bounded(int(alphabet.size()))];
                break;
            case 1:
                input.remove(at, random.bounded(1, 12));
                break;
            default:
                input.insert(at, seed.mid(random.bounded(int(seed.size())), random.bounded(1, 24)));
                break;
            }
        }
        QTextDocument document;
        // The result is ignored; only that reading returns and the size check below matter.
        RtfReader().read(input, document);
        // characterCount includes the final paragraph separator, hence the + 1; the check holds
        // the reader to no more characters than input bytes.
        EXPECT_LE(document.characterCount(), input.size() + 1);
    }
}

} // namespace
