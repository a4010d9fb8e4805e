#include "pdfengine/FontProgram.h"

#include "PdfSearchFixtures.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace pdffixture;

// The program of the first stream of a file built by PdfBuilder.
QByteArray firstStream(const QByteArray& file) {
    const qsizetype from = file.indexOf("stream\n") + 7;
    return file.mid(from, file.indexOf("\nendstream", from) - from);
}

QByteArray typeOne(const QList<BoxGlyph>& glyphs, const QList<QPair<int, QByteArray>>& encoding) {
    PdfBuilder pdf;
    typeOneProgram(pdf, "BOXES", glyphs, encoding);
    return firstStream(pdf.bytes());
}

TEST(FontProgram, GivesTheBoxesOfAType1ProgramsGlyphsByNameAndByItsEncoding) {
    const QList<BoxGlyph> glyphs = {{"a", 50, 0, 450, 400, 500},
                                    {"tall", 100, -200, 300, 700, 400},
                                    {"wide", -120, 10, 1100, 600, 900},
                                    {"blank", 0, 0, 0, 0, 300}};
    const auto program = FontProgram::load(std::make_shared<FontLibrary>(),
                                           typeOne(glyphs, {{97, "a"}, {98, "tall"}, {32, "blank"}}));
    ASSERT_TRUE(program);
    for (const BoxGlyph& glyph : glyphs) {
        SCOPED_TRACE(glyph.name.constData());
        const std::optional<unsigned> found = program->glyphNamed(glyph.name);
        ASSERT_TRUE(found);
        EXPECT_EQ(program->box(*found), (GlyphBox{double(glyph.left), double(glyph.bottom),
                                                  double(glyph.right), double(glyph.top)}));
    }
    // Its own encoding finds the glyphs the names do; a code it leaves empty, or a name it lacks, finds
    // the first glyph.
    EXPECT_EQ(program->glyphOfCode(98), program->glyphNamed("tall"));
    EXPECT_EQ(program->glyphOfCode(32), program->glyphNamed("blank"));
    EXPECT_EQ(program->glyphOfCode(99), 0u);
    EXPECT_EQ(program->glyphNamed("b"), 0u);
    EXPECT_EQ(program->glyphNamed(".notdef"), 0u);
    EXPECT_FALSE(program->glyphNamed(""));
    EXPECT_FALSE(program->box(unsigned(program->glyphCount())));
}

// A TrueType program's boxes come from its outlines in its own units (2,048 to the size here), in
// thousandths of the size; it has no encoding of the Type 1 kind.
TEST(FontProgram, GivesATrueTypeProgramsBoxesInThousandthsOfTheSize) {
    QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    const auto program = FontProgram::load(std::make_shared<FontLibrary>(), file.readAll());
    ASSERT_TRUE(program);
    // xMin, yMin, xMax, yMax of the glyph table's "A" (glyph 36) and "g" (74).
    EXPECT_EQ(program->box(36),
              (GlyphBox{16 * 1000 / 2048.0, 0, 1384 * 1000 / 2048.0, 1493 * 1000 / 2048.0}));
    EXPECT_EQ(program->box(74), (GlyphBox{113 * 1000 / 2048.0, -426 * 1000 / 2048.0, 1114 * 1000 / 2048.0,
                                          1147 * 1000 / 2048.0}));
    EXPECT_EQ(program->glyphNamed("A"), 36u);
    EXPECT_FALSE(program->glyphOfCode('A'));
}

TEST(FontProgram, LoadsNoProgramTheLibraryRejects) {
    const QByteArray program = typeOne({{"a"}}, {{97, "a"}});
    const auto library = std::make_shared<FontLibrary>();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"nothing", {}},
        {"not a font", "%PDF-1.4 this is no font program"},
        {"a Type 1 program cut in its clear text", program.left(40)},
        {"a TrueType header alone", QByteArray("\x00\x01\x00\x00\x00\x05", 6)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(FontProgram::load(library, c.bytes)) << c.name;
    // Programs outlive the reference their loader held to the library.
    std::unique_ptr<FontProgram> kept = FontProgram::load(std::make_shared<FontLibrary>(), program);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->box(*kept->glyphNamed("a")));
}

} // namespace
