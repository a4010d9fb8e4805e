#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <optional>

// What the PDF engine's font library learns from an embedded CFF font program (a "Type1C" font file)
// about its codes: per code, the name of the glyph the program's own encoding gives it, read from the
// encoding, the charset and the strings as the library reads them. Nothing when the program is not one
// read exactly here: a CID-keyed or synthetic font, more than one font, the expert encoding, a table
// that is malformed or lies outside the program, a name that is not plain text; the library may read
// such a program otherwise, or reject it and read the codes through another font.
struct CffProgram {
    std::array<QByteArray, 256> glyphNames; // empty where the code has no glyph

    static std::optional<CffProgram> read(QByteArrayView program);
};
