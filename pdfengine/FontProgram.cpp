#include "pdfengine/FontProgram.h"

#include <ft2build.h>
#include FT_FREETYPE_H

FontLibrary::FontLibrary() {
    if (FT_Init_FreeType(&m_library) != 0)
        m_library = nullptr;
}

FontLibrary::~FontLibrary() {
    if (m_library)
        FT_Done_FreeType(m_library);
}

FontProgram::FontProgram(std::shared_ptr<FontLibrary> library, QByteArray program, FT_FaceRec_* face)
    : m_library(std::move(library)), m_program(std::move(program)), m_face(face) {
    // The encoding a Type 1 or CFF program holds: the charmap beside the one FreeType makes from the
    // glyphs' names.
    for (int i = 0; i < m_face->num_charmaps; ++i) {
        const FT_Encoding encoding = m_face->charmaps[i]->encoding;
        if (encoding == FT_ENCODING_ADOBE_CUSTOM || encoding == FT_ENCODING_ADOBE_STANDARD ||
            encoding == FT_ENCODING_ADOBE_EXPERT || encoding == FT_ENCODING_ADOBE_LATIN_1) {
            m_ownEncoding = i;
            break;
        }
    }
}

FontProgram::~FontProgram() {
    FT_Done_Face(m_face);
}

std::unique_ptr<FontProgram> FontProgram::load(std::shared_ptr<FontLibrary> library, QByteArray program) {
    if (!library || !library->handle() || program.isEmpty())
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library->handle(), reinterpret_cast<const FT_Byte*>(program.constData()),
                           FT_Long(program.size()), 0, &face) != 0)
        return nullptr;
    return std::unique_ptr<FontProgram>(new FontProgram(std::move(library), std::move(program), face));
}

std::optional<unsigned> FontProgram::glyphNamed(const QByteArray& name) const {
    if (!FT_HAS_GLYPH_NAMES(m_face) || name.isEmpty())
        return std::nullopt;
    // A name it lacks gives the first glyph (.notdef), as the library answers the engine.
    return FT_Get_Name_Index(m_face, name.constData());
}

std::optional<unsigned> FontProgram::glyphOfCode(unsigned code) const {
    if (m_ownEncoding < 0 || FT_Set_Charmap(m_face, m_face->charmaps[m_ownEncoding]) != 0)
        return std::nullopt;
    // A code it leaves out gives the first glyph (.notdef), as the library answers the engine.
    return FT_Get_Char_Index(m_face, code);
}

std::optional<GlyphBox> FontProgram::box(unsigned glyph) const {
    // (A CID-keyed CFF program takes the number as a CID. A "tricky" font's boxes the engine measures
    // otherwise.)
    if (FT_IS_TRICKY(m_face) ||
        FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH) != 0)
        return std::nullopt;
    const FT_Glyph_Metrics& metrics = m_face->glyph->metrics;
    const double scale = m_face->units_per_EM ? 1000.0 / m_face->units_per_EM : 1.0;
    return GlyphBox{
        double(metrics.horiBearingX) * scale, double(metrics.horiBearingY - metrics.height) * scale,
        double(metrics.horiBearingX + metrics.width) * scale, double(metrics.horiBearingY) * scale};
}

long FontProgram::glyphCount() const {
    return m_face->num_glyphs;
}
