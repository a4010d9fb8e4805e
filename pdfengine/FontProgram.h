#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <optional>

struct FT_LibraryRec_;
struct FT_FaceRec_;

// A glyph's box in the font's glyph space, in thousandths of the size (y up).
struct GlyphBox {
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
    bool operator==(const GlyphBox&) const = default;
};

// One FreeType library: the font programs loaded through it are used by one thread at a time.
class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;
    FT_LibraryRec_* handle() const { return m_library; }

private:
    FT_LibraryRec_* m_library = nullptr;
};

// An embedded font program (Type 1, CFF, TrueType or OpenType) as the PDF engine's font library reads
// it, for its glyphs' boxes: the same library gives the same boxes the engine takes for its text's
// objects. Nothing where the library does not read the program or the glyph asked for.
class FontProgram {
public:
    ~FontProgram();
    FontProgram(const FontProgram&) = delete;
    FontProgram& operator=(const FontProgram&) = delete;

    static std::unique_ptr<FontProgram> load(std::shared_ptr<FontLibrary> library, QByteArray program);

    // A glyph by its name in the program: for a name it lacks its first glyph (.notdef), which the
    // engine takes then; none in a program without names.
    std::optional<unsigned> glyphNamed(const QByteArray& name) const;
    // A code's glyph by the program's own encoding (a Type 1 or CFF program's): the first glyph
    // (.notdef) for a code the encoding leaves out; none in a program without such an encoding.
    std::optional<unsigned> glyphOfCode(unsigned code) const;
    // The box of the glyph with this number, as the library measures it unscaled (from its outline).
    std::optional<GlyphBox> box(unsigned glyph) const;
    long glyphCount() const;

private:
    FontProgram(std::shared_ptr<FontLibrary> library, QByteArray program, FT_FaceRec_* face);
    std::shared_ptr<FontLibrary> m_library; // outlives the face
    QByteArray m_program;                   // the face reads it in place
    FT_FaceRec_* m_face = nullptr;
    int m_ownEncoding = -1; // the charmap of the program's own encoding
};
