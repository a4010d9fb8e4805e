#include "pdfengine/CffProgram.h"

#include "PdfSearchFixtures.h"
#include "pdfengine/PdfPageBox.h"
#include "pdfengine/PdfTextReader.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using pdffixture::CffFont;

// The letters' glyphs in a charset of format 1 (A–Z, a–z), encoded by ranges with their cases swapped.
CffFont swappedLetters() {
    CffFont font;
    font.glyphs = 1 + 26 + 26;
    font.charset = QByteArray("\x01\x00\x22\x19\x00\x42\x19", 7);
    font.encoding = QByteArray("\x01\x02\x61\x19\x41\x19", 6);
    return font;
}

CffFont changed(CffFont font, const std::function<void(CffFont&)>& change) {
    change(font);
    return font;
}

TEST(CffProgram, GivesEachCodeTheNameOfItsGlyph) {
    struct Case {
        const char* name;
        CffFont font;
        QList<QPair<int, QByteArray>> codes; // a code and its glyph's name (empty: no glyph)
    };
    const Case cases[] = {
        {"charset and encoding of format 0, supplements",
         pdffixture::cffOwnEncoding(),
         // Standard strings and the program's own; a supplement gives a glyph a second code, one naming no
         // glyph leaves its code as it was (none, or the glyph given before), one may take a code over.
         {{12, "fi"},
          {26, "noteheads.s2"},
          {0xAE, "Ccedilla"},
          {'A', "A"},
          {0xDE, "ffi"},
          {15, ""},
          {'z', "z"},
          {'q', "A"},
          {0x21, ""},
          {0, ""},
          {0xFF, ""}}},
        {"charset and encoding of format 1",
         swappedLetters(),
         {{'a', "A"}, {'z', "Z"}, {'A', "a"}, {'0', ""}}},
        {"charset of format 2, codes beyond the glyphs",
         changed(swappedLetters(),
                 [](CffFont& f) {
                     f.charset = QByteArray("\x02\x00\x22\x00\x19\x00\x42\x00\x19", 9);
                     f.encoding = QByteArray("\x01\x01\x41\x3f", 4); // 64 codes for 52 glyphs
                 }),
         {{'A', "A"}, {'Z', "Z"}, {'[', "a"}, {'t', "z"}, {'u', ""}, {0x80, ""}}},
        {"a code given twice: the later glyph",
         changed(swappedLetters(), [](CffFont& f) { f.encoding = QByteArray("\x00\x02\x41\x41", 4); }),
         {{'A', "B"}, {'B', ""}}},
        {"ranges running past the last code",
         changed(swappedLetters(), [](CffFont& f) { f.encoding = QByteArray("\x01\x01\xfe\x05", 4); }),
         {{0xFE, "A"}, {0xFF, "B"}, {0, ""}}},
        {"predefined ISOAdobe charset, standard encoding",
         changed({}, [](CffFont& f) { f.glyphs = 112; }),
         {{'A', "A"}, {'\'', "quoteright"}, {'`', "quoteleft"}, {0xAE, "fi"}, {0xB1, "endash"}, {0xE1, ""}}},
        {"predefined Expert charset",
         changed({},
                 [](CffFont& f) {
                     f.glyphs = 5, f.charsetNumber = 1, f.encoding = QByteArray("\x00\x02\x41\x42", 4);
                 }),
         {{'A', "space"}, {'B', "exclamsmall"}, {'C', ""}}},
        {"predefined ExpertSubset charset",
         changed({}, [](CffFont& f) { f.glyphs = 4, f.charsetNumber = 2, f.encoding = "\x01\x01\x41\x02"; }),
         {{'A', "space"}, {'B', "dollaroldstyle"}, {'C', "dollarsuperior"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CffProgram> program = CffProgram::read(c.font.bytes());
        ASSERT_TRUE(program);
        for (const auto& [code, name] : c.codes)
            EXPECT_EQ(program->glyphNames[size_t(code)], name) << code;
    }
}

TEST(CffProgram, GivesNothingForAProgramItDoesNotReadExactly) {
    const CffFont own = pdffixture::cffOwnEncoding();
    const QByteArray bytes = own.bytes();
    const auto replaced = [&](qsizetype at, const QByteArray& with) {
        return QByteArray(bytes).replace(at, with.size(), with);
    };
    const auto withTop = [&](const QByteArray& top) {
        return changed(own, [&](CffFont& f) { f.top += top; }).bytes();
    };
    const auto withPrivate = [&](const QByteArray& dict) {
        return changed(own, [&](CffFont& f) { f.privateDict = dict; }).bytes();
    };
    // Where the Name INDEX's offsets and the String INDEX begin.
    const qsizetype nameOffsets = 4 + 3;
    const qsizetype strings = bytes.indexOf("noteheads.s2") - 3 - 2 * (own.strings.size() + 1);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"nothing", {}},
        {"a major version other than 1", replaced(0, "\x02")},
        {"offsets of 5 bytes", replaced(3, "\x05")},
        {"a header past the end", replaced(2, "\xff")},
        {"two fonts", replaced(4, QByteArray("\x00\x02", 2))},
        {"an INDEX whose first offset is not 1", replaced(nameOffsets, QByteArray("\x00\x02", 2))},
        {"an INDEX whose offsets fall", replaced(strings + 3 + 2, QByteArray("\x00\x00", 2))},
        {"an INDEX past the end", replaced(strings, QByteArray("\x7f\xff", 2))},
        {"cut short", bytes.chopped(2)},
        {"CID-keyed", withTop(QByteArray("\x8b\x8c\x8b\x0c\x1e", 5))},
        {"synthetic", withTop(QByteArray("\x8b\x0c\x14", 3))},
        {"charstrings of type 1", withTop(QByteArray("\x8c\x0c\x06", 3))},
        {"a top DICT operator not read here", withTop(QByteArray("\x8b\x0c\x28", 3))},
        {"a font box of three numbers", withTop(QByteArray("\x8b\x8b\x8b\x05", 4))},
        {"charset given twice", withTop(QByteArray("\x8b\x0f", 2))},
        {"an offset given as a real number", withTop(QByteArray("\x1e\x1a\x5f\x0f", 4))},
        {"a reserved byte", withTop(QByteArray("\xff\x00", 2))},
        {"operands no operator takes", withPrivate(QByteArray("\x8b\x14\x8b\x15\x8b", 5))},
        {"a private DICT operator not read here", withPrivate(QByteArray("\x8b\x0c\x10", 3))},
        {"a malformed real number", withPrivate(QByteArray("\x1e\xaa\xff\x14", 4))},
        {"subroutines past the end", withPrivate(QByteArray("\x1d\x00\x01\x00\x00\x13", 6))},
        {"no private DICT", withPrivate({})},
        {"the expert encoding",
         changed(own, [](CffFont& f) { f.encoding.clear(), f.encodingNumber = 1; }).bytes()},
        {"an encoding of format 2", changed(own, [](CffFont& f) { f.encoding[0] = '\x02'; }).bytes()},
        {"an encoding past the end",
         changed(own, [](CffFont& f) { f.encoding.clear(), f.encodingNumber = 100000; }).bytes()},
        {"ranges of no code",
         changed(swappedLetters(), [](CffFont& f) { f.encoding = QByteArray("\x01\x00", 2); }).bytes()},
        {"the standard encoding naming none of the glyphs",
         changed(swappedLetters(),
                 [](CffFont& f) { f.glyphs = 27, f.encoding.clear(), f.charset = "\x01\x01\x90\x19"; })
             .bytes()},
        {"a charset of format 3", changed(own, [](CffFont& f) { f.charset[0] = '\x03'; }).bytes()},
        {"a charset past the end",
         changed(own, [](CffFont& f) { f.charset.clear(), f.charsetNumber = 100000; }).bytes()},
        {"a charset range past the last string",
         changed(swappedLetters(), [](CffFont& f) { f.charset = QByteArray("\x01\xff\xf0\x40", 4); })
             .bytes()},
        {"ISOAdobe's charset for more glyphs than it has",
         changed({}, [](CffFont& f) { f.glyphs = 230; }).bytes()},
        {"an encoded glyph naming no string",
         changed(swappedLetters(), [](CffFont& f) { f.charset = QByteArray("\x01\x01\x90\x40", 4); })
             .bytes()},
        {"a glyph name with a space", changed(own, [](CffFont& f) { f.strings[0] = "notehead s2"; }).bytes()},
        {"a glyph name beyond ASCII",
         changed(own, [](CffFont& f) { f.strings[0] = "notehead\xe9"; }).bytes()},
    };
    ASSERT_TRUE(CffProgram::read(bytes));
    for (const auto& c : cases)
        EXPECT_FALSE(CffProgram::read(c.bytes)) << c.name;
}

// Pages of CFF fonts in their own encodings read as QtPdf reads them (the same texts, which
// PdfSearchAgreement compares needle by needle): read, not left to the engine.
TEST(CffProgram, PagesOfItsFontsAreRead) {
    const QByteArray bytes = pdffixture::embeddedCff();
    PdfTextReader reader(std::make_shared<PdfFileObjects>(bytes));
    const QString expected[] = {
        QStringLiteral("The \uFB01le of e\uFB00ect, \uFB03 and \uFB02ow d\u0131d"),
        QStringLiteral("it\u2019s \u2018Auoted\u2019 \\ x ~ and \"A\" z"),
        QStringLiteral("\u00C7 \u00C9 \uFFFD \u2013 z"),
        QStringLiteral("an  code"),
        QStringLiteral("the \uFB03 code"),
        QStringLiteral("\uFB01 Bad \uFB01qA"),
        QStringLiteral("tHE qUICK BROWN FOX"),
        QStringLiteral("Zkxu ABC ghi xyz z{|}"),
        QStringLiteral("The \uFB01le it\u2019s \u2018odd\u2019 \u2013 \u00E1 ~"),
        QStringLiteral(
            " \uF724\uF6E4\u207D\u207E\u2025\u2024,-.\u2044\uF730\uF731\uF732\uF733\uF734\uF735\uF736"
            "\uF737"),
        // Flagged nonsymbolic: the standard encoding (a code it leaves out shows as itself, which search
        // never needs exactly), with differences or without; flagged both ways, the program's own.
        QStringLiteral(
            "le it\u2019s \u2018q\u2019 \uFB01 \uFFFD \uFFFD \uFFFD A Bzle it\u2019s \u2018q\u2019 "
            "\uFB01 \uFFFD \uFFFD \uFFFD A \uFB01z\uFB01le it\u2019s \u2018A\u2019 \u00C7 \uFB03 "
            "\u00C9 \u0080 A Bz"),
        QStringLiteral("B C cAB a \uF721\uF6F8\uF724E"),
    };
    for (int page = 0; page < int(std::size(expected)); ++page) {
        const std::optional<PdfTextReader::PageText> read = reader.read(page);
        ASSERT_TRUE(read) << page;
        EXPECT_EQ(read->text, expected[page]) << page;
    }
    // A damaged program is left to the engine, which reads the codes through another font.
    const QByteArray damaged = pdffixture::embeddedCffDamaged();
    PdfTextReader damagedReader(std::make_shared<PdfFileObjects>(damaged));
    EXPECT_FALSE(damagedReader.read(0));
    EXPECT_FALSE(damagedReader.read(1));
}

} // namespace
