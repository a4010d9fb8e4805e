#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <array>
#include <optional>

// What the PDF engine's font library learns from an embedded Type 1 font program about its codes: the
// glyph name its own encoding gives each code and the names of the glyphs it holds. Read from the
// clear-text part (the encoding) and the encrypted part (the names of the charstrings), the way the
// library reads them; nothing when the program is not one read exactly here (an encoding other than an
// array of "dup N /name put" or the standard one, a part that does not decrypt to charstrings).
struct Type1Program {
    std::array<QByteArray, 256> encoding; // empty where the encoding names no glyph
    bool standardEncoding = false;        // the program uses the standard encoding instead
    QSet<QByteArray> glyphs;

    // `program` is the decoded stream, `clearLength` its /Length1 and `encryptedLength` its /Length2.
    static std::optional<Type1Program> read(QByteArrayView program, qsizetype clearLength,
                                            qsizetype encryptedLength);
    // Whether the glyph the program's encoding gives a code is one of its glyphs.
    bool hasGlyph(int code) const;
};
