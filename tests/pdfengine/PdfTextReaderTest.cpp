#include "pdfengine/PdfTextReader.h"

#include "PdfFixture.h"
#include "PdfSearchFixtures.h"
#include "pdfengine/PdfPageBox.h"

#include <QList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

QByteArray stream(const QByteArray& dict, const QByteArray& data) {
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// With its widths: without them where each character lands is not known, and a page may be drawn in
// ways the engine reads otherwise.
const QByteArray winAnsiFont =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
    "/FirstChar 32 /LastChar 126 /Widths [" +
    QByteArray(" 500").repeated(95) + "] >>";
const QByteArray fontF1 = "<< /Font << /F1 5 0 R >> >>";

// One page: object 3, its content object 4 (a stream of `content`, or `contents` as given), its
// resources on the page or on the page tree node above it; more objects from 5 on.
struct OnePage {
    QByteArray content;
    QList<QByteArray> more = {winAnsiFont};
    QByteArray resources = fontF1;
    bool inheritResources = false;
    std::optional<QByteArray> contentObject; // replaces the plain stream of `content`

    QByteArray bytes() const {
        QList<QByteArray> objects;
        objects.append("<< /Type /Catalog /Pages 2 0 R >>");
        objects.append("<< /Type /Pages /Kids [3 0 R] /Count 1" +
                       (inheritResources ? " /Resources " + resources : QByteArray()) + " >>");
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" +
                       (inheritResources ? QByteArray() : " /Resources " + resources) +
                       " /Contents 4 0 R >>");
        objects.append(contentObject.value_or(stream({}, content)));
        objects += more;
        return pdffixture::pdfOf(objects);
    }
};

QByteArray flate(const QByteArray& data) {
    return qCompress(data).mid(4); // qCompress puts the length first; the rest is a zlib stream
}

const QByteArray toUnicodeCMap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                 "1 beginbfchar <0001> <0048> endbfchar\n"
                                 "2 beginbfrange <0002> <0003> <0065>\n<0004> <0005> [<006C> <00660069>]\n"
                                 "endbfrange endcmap CMapName currentdict /CMap defineresource pop end end";

TEST(PdfTextReader, ReadsWhatThePageShowsOrLeavesThePageToTheEngine) {
    struct Case {
        const char* name;
        OnePage page;
        std::optional<QString> expected; // nothing: the page is left to the engine
    };
    const QByteArray formResources = "<< /Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R >> >>";
    const QByteArray type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /Sub /Encoding /Identity-H "
                             "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sub >>] "
                             "/ToUnicode 6 0 R >>";
    const QByteArray widths =
        " /FirstChar 32 /LastChar 126 /Widths [" + QByteArray(" 500").repeated(95) + "]";
    const Case cases[] = {
        {"literal string with escapes",
         {"BT /F1 12 Tf 72 700 Td (Hello \\(world\\)\\041) Tj ET"},
         QStringLiteral("Hello (world)!")},
        {"kerned array, hex string, quote operators",
         {"BT /F1 12 Tf 14 TL [(Hel) -120 <6C 6F>] TJ ( again) ' 1 2 (!!) \" ET"},
         QStringLiteral("Hello again!!")},
        {"resources inherited from the page tree",
         {"BT /F1 9 Tf (up) Tj ET", {winAnsiFont}, fontF1, true},
         QStringLiteral("up")},
        {"standard font without an encoding: its quote is typographic",
         {"BT /F1 12 Tf (it's) Tj ET",
          {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman" + widths + " >>"}},
         QStringLiteral("it\u2019s")},
        {"differences by glyph name",
         {"BT /F1 12 Tf (ABCDE) Tj ET",
          {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding "
           "/Differences [65 /fi /B 67 /uni0044 /Eacute /a.sc] >>" +
           widths + " >>"}},
         QStringLiteral("\uFB01BD\u00C9a")},
        {"a glyph name not known here",
         {"BT /F1 12 Tf (BA) Tj ET",
          {"<< /Type /Font /Subtype /Type1 /BaseFont /X "
           "/Encoding << /Differences [65 /g42] >> >>"}},
         std::nullopt},
        // Its program's tables decide, but a printable code shows as itself or as the standard encoding's
        // character, the same but for the two quotes.
        {"an embedded font without an encoding",
         {"BT /F1 12 Tf (A) Tj ET",
          {"<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor << /Flags 32 /FontFile2 6 0 R >> "
           ">>"}},
         QStringLiteral("A")},
        {"an embedded font without an encoding, a quote",
         {"BT /F1 12 Tf (A') Tj ET",
          {"<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor << /Flags 32 /FontFile2 6 0 R >> "
           ">>"}},
         std::nullopt},
        {"two-byte font through its ToUnicode",
         {"BT /F1 12 Tf <0001000200040004 0005> Tj ET", {type0, stream({}, toUnicodeCMap)}},
         QStringLiteral("Hellfi")},
        {"two-byte code missing from ToUnicode",
         {"BT /F1 12 Tf <00010009> Tj ET", {type0, stream({}, toUnicodeCMap)}},
         std::nullopt},
        {"two-byte font without ToUnicode",
         {"BT /F1 12 Tf <0001> Tj ET",
          {"<< /Type /Font /Subtype /Type0 /BaseFont /Sub /Encoding /Identity-H /DescendantFonts [] >>"}},
         std::nullopt},
        {"text inside a form",
         {"BT /F1 12 Tf (before ) Tj ET /Fm1 Do",
          {winAnsiFont,
           stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 5 0 R >> >>",
                  "BT /F1 12 Tf 100 0 Td (in form) Tj ET")},
          formResources},
         QStringLiteral("before in form")},
        {"a form that draws itself",
         {"/Fm1 Do",
          {winAnsiFont,
           stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources " + formResources, "/Fm1 Do")},
          formResources},
         std::nullopt},
        {"replacement text in marked content",
         {"/Span << /ActualText (x) >> BDC BT /F1 12 Tf (y) Tj ET EMC"},
         std::nullopt},
        {"inline image data that looks like text",
         {"BI /W 4 /H 1 /BPC 8 /CS /G ID \x01(no) Tj\x02"
          "EI\x03 EI BT /F1 12 Tf (after) Tj ET"},
         QStringLiteral("after")},
        {"text at no size", {"BT /F1 0 Tf (x) Tj ET"}, std::nullopt},
        {"text in no font", {"BT (x) Tj ET"}, std::nullopt},
        {"compressed content",
         {{},
          {winAnsiFont},
          fontF1,
          false,
          stream("/Filter /FlateDecode", flate("BT /F1 12 Tf (packed) Tj ET"))},
         QStringLiteral("packed")},
        {"content in two streams read as one",
         {{},
          {winAnsiFont, stream({}, "BT /F1 12 Tf"), stream({}, "(split) Tj ET")},
          fontF1,
          false,
          "[6 0 R 7 0 R]"},
         QStringLiteral("split")},
        {"a filter only the engine decodes",
         {{}, {winAnsiFont}, fontF1, false, stream("/Filter /LZWDecode", "garbage")},
         std::nullopt},
        {"a page without content", {{}, {winAnsiFont}, fontF1, false, "null"}, QStringLiteral("")},
        // The engine's order along a line: by where objects start, until one starts further up or down
        // from the line's rightmost one than half the wider of their facing characters (here 3 points).
        {"words drawn right to left, each by its own move",
         {"BT /F1 12 Tf 200 700 Td (passed) Tj -60 0 Td (was) Tj -60 0 Td (order) Tj -30 0 Td (The) Tj ET"},
         QStringLiteral("Theorderwaspassed")},
        {"an object between two of its line",
         {"BT /F1 12 Tf 72 700 Td (the) Tj 100 0 Td (held) Tj -60 0 Td (court) Tj ET"},
         QStringLiteral("thecourtheld")},
        {"a line a little lower, within and beyond the line's reach",
         {"BT /F1 12 Tf 100 700 Td (A) Tj -50 -2.9 Td (B) Tj 50 -17.1 Td (C) Tj -50 -3.1 Td (D) Tj ET"},
         QStringLiteral("BACD")},
        {"the rightmost object, not the last drawn, decides a new line",
         {"BT /F1 12 Tf 300 700 Td (A) Tj -200 2 Td (B) Tj 100 2.5 Td (C) Tj ET"},
         QStringLiteral("BAC")},
        {"a line ended where it cannot be told, an object then starting left of it",
         {"BT /F1 12 Tf 100 700 Td (A) Tj -50 -3 Td (B) Tj ET"},
         std::nullopt},
        {"two objects of a line starting at the same place",
         {"BT /F1 12 Tf 100 700 Td (A) Tj 0 0 Td (B) Tj ET"},
         std::nullopt},
        {"glyphs placed beyond any page, in a font whose advances are given",
         {"BT /F1 12 Tf 1e300 0 0 1e300 1e300 1e300 Tm (H) Tj (I) Tj 1e300 1e300 Td (H) Tj ET",
          {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 72 "
           "/Widths [500 500] >>"}},
         QStringLiteral("HIH")},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = c.page.bytes();
        PdfTextReader reader(bytes);
        ASSERT_EQ(reader.pageCount(), 1) << c.name;
        EXPECT_EQ(reader.text(0), c.expected) << c.name;
    }
}

// Objects drawn again near one before them, in a font whose glyph boxes are known: the page is read,
// without the objects the engine drops (as QtPdf's text of these pages shows).
TEST(PdfTextReader, ReadsObjectsDrawnAgainNearAsTheEngineDropsOrKeepsThem) {
    const QByteArray bytes = pdffixture::drawnAgainNear();
    PdfTextReader reader(bytes);
    const struct {
        int page;
        const char* expected;
        const char* why;
    } cases[] = {
        {0, "cablets", "3 across: dropped"},
        {1, "abab", "3 across and 2.4 up, 7.1 across: dropped"},
        {2, "abababab", "6 up, 7.6 across: kept"},
        {3, "rs.rs.rs.totaltotal", "a column of labels: kept"},
        {4, "aok", "meeting the earlier box over its width: dropped"},
        {6, "gozzso", "a glyph without ink: passed over"},
        {7, "abcdefg", "the fifth object before: dropped"},
        {8, "abababab", "the same codes split otherwise: kept"},
        {9, "abab", "at another size: kept"},
        {10, "nna ", "boxes that do not meet: kept; a space object between: dropped"},
        {11, "abcdefgab", "the sixth object before: kept"},
        {12, "gosoend", "dropped from a line whose objects are put in order"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader.text(c.page), QString::fromLatin1(c.expected)) << c.page << ": " << c.why;
}

// Code 0 without a character: the engine's text holds a mark of its own there (U+FFFE) and comes out cut
// short at its end, which our text cannot follow.
TEST(PdfTextReader, LeavesAPageWithCodeZeroWithoutACharacterToTheEngine) {
    const QByteArray bytes = pdffixture::unmappedControlCode();
    PdfTextReader reader(bytes);
    for (int page = 0; page < reader.pageCount(); ++page)
        EXPECT_FALSE(reader.text(page)) << page;
}

// Within one object the engine makes up a space only where the gap before a glyph (TJ adjustments and
// character spacing, less what every gap of the object has) reaches its threshold, here a fifth of the
// glyph's width (the font's space is wider than a third of the size): kerned letters count as one word,
// a word gap as a blank no word runs across, and a gap too near the threshold leaves the count to the
// engine.
TEST(PdfTextReader, CountsWordsKernedWithinOneObject) {
    struct Case {
        const char* shown;
        const char* needle;
        std::optional<int> hits;
    };
    const char* kerned = "0.0031 Tc [(T)9.3(h)-1.4(e)-287.4(c)-1.4(o)9.3(u)-1.4(r)7.5(t)] TJ";
    const Case cases[] = {
        {kerned, "the", 1},
        {kerned, "court", 1},
        {kerned, "the cour", 1},
        {kerned, "ecou", 0},
        {"[(that) -333 (he)] TJ", "the", 0},
        {"[(that) -333 (he)] TJ", "he", 1},
        {"[(that) -99 (he)] TJ", "the", 1},
        {"[(that) -100 (he)] TJ", "the", std::nullopt},
        {"[(that) -101 (he)] TJ", "the", 0},
        {"2 Tc (the) Tj", "the", 1},
        {"20 Tc (th) Tj", "th", 0},
        {"[(that ) -400 (he)] TJ", "he", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " / " + c.needle);
        const QByteArray bytes = OnePage{"BT /F1 10 Tf 72 700 Td " + QByteArray(c.shown) + " ET"}.bytes();
        PdfTextReader reader(bytes);
        const std::optional<PdfTextReader::PageText> text = reader.read(0);
        ASSERT_TRUE(text && text->countable);
        EXPECT_EQ(PdfTextReader::count(text->countForm, QString::fromLatin1(c.needle)), c.hits);
    }
}

TEST(PdfTextReader, SearchFormKeepsWhatAnAsciiNeedleCanMatch) {
    struct Case {
        QString text;
        QString form;
    };
    const Case cases[] = {
        {QStringLiteral("The  Order\tpassed\n"),
         QStringLiteral("theorderpased")}, // spaces and case gone, runs kept once
        {QStringLiteral("co-operation \u00e9t\u00e9"),
         QStringLiteral("coperationt")}, // hyphens and other non-ASCII gone
        {QStringLiteral("\ufb01le \ufb04uent"),
         QStringLiteral("filefluent")}, // ligatures spelled out, then runs joined
        {QStringLiteral("\u0130NDIA \u212Aerala"),
         QStringLiteral("indiakerala")}, // the two that lower into ASCII
        {QStringLiteral("Sec. 302(1)(a)\u0002"), QStringLiteral("sec.302(1)(a)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfTextReader::searchForm(c.text), c.form) << qPrintable(c.text);
}

// Pages of every kind the reader knows, each drawing objects no page before it drew (its own form and
// two-byte font, read when first asked for) and content of its own length, in one stream or several.
QByteArray manyPagesDocument(int pages) {
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", {}, winAnsiFont};
    QByteArray kids;
    for (int page = 0; page < pages; ++page) {
        const int first = int(objects.size()) + 1; // the page, its streams, form, font and CMap
        QByteArray shown;
        for (int i = 0; i < 1 + page * 37 % 90; ++i)
            shown +=
                "(Order " + QByteArray::number(page) + " line " + QByteArray::number(i) + ") Tj 0 -12 Td ";
        const QByteArray resources = "<< /Font << /F1 3 0 R /F2 " + QByteArray::number(first + 5) +
                                     " 0 R >> /XObject << /Fm1 " + QByteArray::number(first + 4) +
                                     " 0 R >> >>";
        const bool split = page % 3 == 0;
        const QByteArray contents = split ? "[" + QByteArray::number(first + 1) + " 0 R " +
                                                QByteArray::number(first + 2) + " 0 R " +
                                                QByteArray::number(first + 3) + " 0 R]"
                                          : QByteArray::number(first + 1) + " 0 R";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
                       " /Contents " + contents + " >>");
        objects.append(stream("/Filter /FlateDecode", flate("BT /F1 10 Tf 72 700 Td " + shown)));
        objects.append(stream({}, "ET q 1 0 0 1 0 100 cm /Fm1 Do Q BT /F2 12 Tf 72 50 Td"));
        objects.append(stream("/Filter /FlateDecode", flate("<0001000200040004 0005> Tj ET")));
        objects.append(
            stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 "
                   "0 R >> >>",
                   "BT /F1 9 Tf (form of page " + QByteArray::number(page) + ") Tj ET"));
        objects.append("<< /Type /Font /Subtype /Type0 /BaseFont /Sub /Encoding /Identity-H /DescendantFonts "
                       "[<< /Type /Font "
                       "/Subtype /CIDFontType2 /BaseFont /Sub >>] /ToUnicode " +
                       QByteArray::number(first + 6) + " 0 R >>");
        objects.append(stream({}, toUnicodeCMap));
        if (!split) // the two streams no page reads: left in the file, unreferenced
            objects[objects.size() - 5] = objects[objects.size() - 4] = "null";
        kids += QByteArray::number(first) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return pdffixture::pdfOf(objects);
}

TEST(PdfTextReader, ReadersSharingTheFileObjectsOnThreadsReadWhatOneReaderReads) {
    constexpr int pages = 40;
    const QByteArray bytes = manyPagesDocument(pages);
    PdfTextReader alone(bytes);
    ASSERT_EQ(alone.pageCount(), pages);
    std::vector<std::optional<PdfTextReader::PageText>> expected;
    for (int page = 0; page < pages; ++page)
        expected.push_back(alone.read(page));
    ASSERT_TRUE(expected[0] && expected[1]);
    EXPECT_EQ(expected[0]->text, QStringLiteral("Order 0 line 0form of page 0Hellfi"));
    EXPECT_TRUE(expected[1]->text.startsWith(QStringLiteral("Order 1 line 0Order 1 line 1")));

    // Each thread reads the pages in an order of its own (from a different page, both ways), so that
    // objects are first read from any of them and a page follows pages of every length.
    const auto shared = std::make_shared<PdfFileObjects>(bytes);
    constexpr int threads = 4;
    std::vector<std::vector<std::optional<PdfTextReader::PageText>>> read(threads);
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t) {
        readers.emplace_back([&, t] {
            PdfTextReader reader(shared);
            read[size_t(t)].resize(pages);
            for (int i = 0; i < pages; ++i) {
                const int page = (t * 11 + (t % 2 == 0 ? i : pages - i)) % pages;
                read[size_t(t)][size_t(page)] = reader.read(page);
            }
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    for (int t = 0; t < threads; ++t) {
        for (int page = 0; page < pages; ++page) {
            const auto& got = read[size_t(t)][size_t(page)];
            ASSERT_EQ(got.has_value(), expected[size_t(page)].has_value()) << t << " " << page;
            if (got) {
                EXPECT_EQ(got->text, expected[size_t(page)]->text) << t << " " << page;
                EXPECT_EQ(got->countForm, expected[size_t(page)]->countForm) << t << " " << page;
                EXPECT_EQ(got->countable, expected[size_t(page)]->countable) << t << " " << page;
            }
        }
    }
}

// A symbolic CFF font's glyph boxes as the engine finds its glyphs (by the differences' names, then the
// base encoding's, then the program's own encoding; a name or code the program lacks gives its first
// glyph, here a square): its objects drawn again near are dropped or kept as QtPdf's text of these pages
// shows, and a code read through the program's encoding shows as its glyph's name reads. Five pages a
// font: "a" and "n", "A", "B", code 1, code 0x95.
TEST(PdfTextReader, MeasuresSymbolicCffGlyphsByTheirBaseEncodingsNames) {
    const QByteArray bytes = pdffixture::cffBaseEncodings();
    PdfTextReader reader(bytes);
    const struct {
        int page;
        const char16_t* expected;
        const char* why;
    } cases[] = {
        {0, u"annok", "WinAnsi's names: the square \"a\" dropped, the narrow \"n\" kept"},
        {1, u"Wok", "a difference's name: the wide glyph dropped"},
        {2, u"Bok", "a base encoding's name the program lacks: the first glyph"},
        {3, u"nnok", "a code the base encoding does not name: the program's own encoding"},
        {4, u"\xfffdok", "\"bullet\", which the program lacks"},
        {5, u"annok", "/WinAnsiEncoding by itself"},
        {10, u"annok", "MacRoman's names"},
        {15, u"nnaok", "StandardEncoding, which the engine does not take: the program's own encoding"},
        {17, u"Bok", "a code the program's encoding leaves out: the first glyph"},
        {19, u"nnok", "0x95 by the program's own encoding"},
        {20, u"nnaok", "/StandardEncoding by itself"},
        {26, u"Aok", "an empty name in the differences: the base encoding's"},
        {27, u"nnok", "names counted on after an empty one"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader.text(c.page), QString::fromUtf16(c.expected)) << c.page << ": " << c.why;
}
// The same program flagged nonsymbolic: by the differences' names, else the standard encoding's (or
// WinAnsi's, MacRoman's where named); where the program lacks the name, or the encoding gives none, the
// engine finds a glyph otherwise, and the page is left to it. Four pages a font: "a" and "n", "A", "B",
// code 1.
TEST(PdfTextReader, MeasuresNonsymbolicCffGlyphsByNameOnly) {
    const QByteArray bytes = pdffixture::cffNonsymbolicBaseEncodings();
    PdfTextReader reader(bytes);
    const struct {
        int page;
        std::optional<const char*> expected;
        const char* why;
    } cases[] = {
        {0, "annok", "no encoding: the standard one's names"},
        {2, std::nullopt, "a name the program lacks"},
        {3, std::nullopt, "a code without a name"},
        {4, "annok", "WinAnsi's names"},
        {9, "Wok", "a difference's name over the standard encoding"},
        {14, "nnok", "a difference's name over MacRoman's"},
        {16, "annok", "/StandardEncoding"},
    };
    for (const auto& c : cases) {
        if (c.expected)
            EXPECT_EQ(reader.text(c.page), QString::fromLatin1(*c.expected)) << c.page << ": " << c.why;
        else
            EXPECT_FALSE(reader.text(c.page)) << c.page << ": " << c.why;
    }
}

} // namespace
