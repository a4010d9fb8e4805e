#pragma once

#include <QByteArrayView>
#include <QtGlobal>

class QTextDocument;

// Reads the RTF that the brief is stored in, and what other RTF writers (word processors, the
// macOS text system) put around it: font and colour tables, "\fs" sizes, bold and italic, paragraphs
// ("\par" and backslash-newline), "\'hh" and "\uN" escapes with "\ucN" fallbacks. Destinations that
// hold no visible text ("{\*...}", tables, document information, pictures, objects, field
// instructions) are skipped; a field's shown result is kept as plain text. Fonts and colours are
// not applied: the text takes the document's default font and the palette's colour, with its own
// weight, slant and size.
//
// Outside bytes: the input size and the group depth are bounded, numbers saturate, and malformed
// input (unbalanced braces, truncated escapes) gives the text read up to the fault, never a crash.
class RtfReader {
public:
    static constexpr qsizetype kMaxInputBytes = 16 * 1024 * 1024;
    // Groups nested deeper are skipped whole.
    static constexpr int kMaxGroupDepth = 64;

    // RTF sizes are in points; a character format's size is that many points times this factor.
    explicit RtfReader(qreal formatPointsPerRtfPoint = 1.0);

    // Replaces the document's content with the text read from `rtf`. Returns false, and leaves the
    // document empty, when the bytes are not RTF (they must begin with "{\rtf") or are larger than
    // kMaxInputBytes.
    bool read(QByteArrayView rtf, QTextDocument& document) const;

private:
    qreal m_formatPointsPerRtfPoint;
};
