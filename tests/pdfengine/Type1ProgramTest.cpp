#include "pdfengine/Type1Program.h"

#include "PdfSearchFixtures.h"
#include "pdfengine/PdfPageBox.h"
#include "pdfengine/PdfTextReader.h"

#include <gtest/gtest.h>

namespace {

using pdffixture::type1Encrypted;

struct Program {
    QByteArray clear;
    QByteArray encrypted;
    QByteArray bytes() const { return clear + encrypted + "\ncleartomark\n"; }
};

const QByteArray header =
    "%!PS-AdobeFont-1.0: X\n/FontName /X def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
    "/FontBBox {0 0 500 500} readonly def\n";

// A program whose clear text holds `encoding` and whose encrypted part holds `privatePart`.
Program program(const QByteArray& encoding, const QByteArray& privatePart) {
    return {header + "/Encoding " + encoding + "\ncurrentdict end\ncurrentfile eexec\n",
            type1Encrypted(privatePart, 55665)};
}

const QByteArray arrayEncoding = "256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                                 "dup 12 /fi put\ndup 65 /A put\ndup 66 /B put\nreadonly def";
const QByteArray glyphs = "/Private 8 dict dup begin /RD{string currentfile exch readstring pop}def\n"
                          "2 index /CharStrings 3 dict dup begin\n/.notdef 3 RD \x01\x02\x03 ND\n"
                          "/fi 4 RD ND\x01\x02 ND\n/A 2 -| \x0d\x0e |-\nend end\n";

TEST(Type1Program, ReadsTheEncodingAndTheGlyphsAsTheEngineDoes) {
    const Program p = program(arrayEncoding, glyphs);
    const std::optional<Type1Program> read =
        Type1Program::read(p.bytes(), p.clear.size(), p.encrypted.size());
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->standardEncoding);
    EXPECT_EQ(read->encoding[12], "fi");
    EXPECT_EQ(read->encoding[65], "A");
    EXPECT_EQ(read->glyphs, (QSet<QByteArray>{".notdef", "fi", "A"}));
    // A code of a glyph, a code whose name has no glyph, a code the encoding leaves out.
    EXPECT_TRUE(read->hasGlyph(12));
    EXPECT_TRUE(read->hasGlyph(65));
    EXPECT_FALSE(read->hasGlyph(66));
    EXPECT_FALSE(read->hasGlyph(67));
    EXPECT_FALSE(read->hasGlyph(0));

    // The encrypted part written in hexadecimal digits reads the same.
    const Program hex{p.clear, p.encrypted.toHex() + '\n'};
    const std::optional<Type1Program> fromHex =
        Type1Program::read(hex.bytes(), hex.clear.size(), hex.encrypted.size());
    ASSERT_TRUE(fromHex);
    EXPECT_EQ(fromHex->glyphs, read->glyphs);

    // Subroutines before the charstrings are stepped over.
    const Program withSubroutines =
        program(arrayEncoding,
                "/Private 8 dict dup begin\n/Subrs 2 array\ndup 0 1 RD \x01 NP\ndup 1 2 RD NP NP\n" + glyphs);
    const std::optional<Type1Program> subroutinesRead = Type1Program::read(
        withSubroutines.bytes(), withSubroutines.clear.size(), withSubroutines.encrypted.size());
    ASSERT_TRUE(subroutinesRead);
    EXPECT_EQ(subroutinesRead->glyphs, read->glyphs);

    // As the engine's library reads an encoding: a number and a name make an entry whatever stands
    // around them; a number and no name make none; a procedure is passed over.
    const Program loose =
        program("256 array\n[up 14 /ffi put\ndup 65 A put\n{dup 66 /B put} pop\nreadonly def", glyphs);
    const std::optional<Type1Program> looseRead =
        Type1Program::read(loose.bytes(), loose.clear.size(), loose.encrypted.size());
    ASSERT_TRUE(looseRead);
    EXPECT_EQ(looseRead->encoding[14], "ffi");
    EXPECT_TRUE(looseRead->encoding[65].isEmpty());
    EXPECT_TRUE(looseRead->encoding[66].isEmpty());

    const Program standard = program("StandardEncoding def", glyphs);
    const std::optional<Type1Program> inStandard =
        Type1Program::read(standard.bytes(), standard.clear.size(), standard.encrypted.size());
    ASSERT_TRUE(inStandard);
    EXPECT_TRUE(inStandard->standardEncoding);
}

// Anything read otherwise than here gives nothing, never a guess.
TEST(Type1Program, GivesNothingForAProgramItDoesNotReadExactly) {
    const Program good = program(arrayEncoding, glyphs);
    struct Case {
        const char* name;
        Program program;
        qsizetype clearLength;
        qsizetype encryptedLength;
    };
    const Case cases[] = {
        {"no encoding", {header + "currentfile eexec\n", good.encrypted}, -1, -1},
        // The engine's library rejects these, and the engine reads the codes through another font.
        {"a damaged font box",
         {QByteArray(good.clear).replace("/FontBBox {0", "/Fon\x90\xbd\xbd\x90\x87\xdf\x84\xcf"),
          good.encrypted},
         -1,
         -1},
        {"no font matrix",
         {QByteArray(good.clear).replace("/FontMatrix", "/FontMatriX"), good.encrypted},
         -1,
         -1},
        {"clear text not ending in eexec", {good.clear + "junk\n", good.encrypted}, -1, -1},
        {"binary bytes in the text after the charstrings",
         program(arrayEncoding, glyphs + "readonly put\nnoaccess put\ndup/FontName get exch de\x08\xea\xbe"
                                         "5 pop\n"),
         -1, -1},
        {"binary bytes before the subroutines",
         program(arrayEncoding, "/Private 8 dict dup begin\n/BlueValues [\x90] def\n" + glyphs), -1, -1},
        {"subroutines cut short",
         program(arrayEncoding, "/Private 8 dict dup begin\n/Subrs 2 array\ndup 0 1 RD \x01 NP\n" + glyphs),
         -1, -1},
        {"two encodings", program(arrayEncoding + "\n/Encoding StandardEncoding def", glyphs), -1, -1},
        {"an encoding by another name", program("ISOLatin1Encoding def", glyphs), -1, -1},
        {"a code past 255", program("256 array\ndup 300 /A put\nreadonly def", glyphs), -1, -1},
        {"no charstrings", program(arrayEncoding, "/Private 8 dict dup begin end\n"), -1, -1},
        {"a charstring longer than the part",
         program(arrayEncoding, "/CharStrings 1 dict dup begin\n/A 99 RD \x01 ND\nend\n"), -1, -1},
        {"a charstring without its end",
         program(arrayEncoding, "/CharStrings 1 dict dup begin\n/A 1 RD \x01 XX\nend\n"), -1, -1},
        {"lengths past the program", good, good.clear.size(), good.encrypted.size() + 100},
        {"no clear length", good, 0, good.encrypted.size()},
        {"an encrypted part cut off", good, good.clear.size(), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype clear = c.clearLength >= 0 ? c.clearLength : c.program.clear.size();
        const qsizetype encrypted = c.encryptedLength >= 0 ? c.encryptedLength : c.program.encrypted.size();
        EXPECT_FALSE(Type1Program::read(c.program.bytes(), clear, encrypted));
    }
}

// Flagged nonsymbolic, an embedded program's codes read in the standard encoding (as QtPdf reads them),
// whatever the program's own encoding: the quotes typographic, "q" itself, 0xAE "fi", codes the standard
// encoding leaves out as themselves.
TEST(Type1Program, ProgramsFlaggedNonsymbolicReadInTheStandardEncoding) {
    const QByteArray bytes = pdffixture::embeddedTypeOne(32);
    PdfTextReader reader(std::make_shared<PdfFileObjects>(bytes));
    const std::optional<PdfTextReader::PageText> quoted = reader.read(1);
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->text, QStringLiteral("it\u2019s \u2018quoted\u2019 \\ x ~ and \"q\" z"));
    const std::optional<PdfTextReader::PageText> high = reader.read(2);
    ASSERT_TRUE(high);
    EXPECT_EQ(high->text, QStringLiteral("\uFB01 \uFFFD  { z"));
}

} // namespace
