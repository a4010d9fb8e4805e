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
// weight, slant and size. A paragraph's identity, as RtfWriter writes it, is given to its block
// (ParagraphIds); malformed identities are passed over, and of paragraphs claiming the same one
// only the first gets it.
//
// Outside bytes: the input size, the group depth and the runs per paragraph are bounded, numbers
// saturate, and malformed input (unbalanced braces, truncated escapes) gives the text read up to
// the fault, never a crash. Reading is one pass: its time and memory grow with the input's length.
class RtfReader {
public:
    static constexpr qsizetype kMaxInputBytes = 16 * 1024 * 1024;
    // Groups nested deeper are skipped whole.
    static constexpr int kMaxGroupDepth = 64;
    // Runs of different look in one paragraph; past them the paragraph's text keeps the look of
    // its last run, so that laying the paragraph out (at every keystroke in it) stays quick.
    static constexpr int kMaxRunsPerParagraph = 1000;
    // Paragraph and line breaks: each costs the editor's document far more than its bytes, and no
    // brief comes near this many.
    static constexpr qsizetype kMaxLines = 100000;

    // RTF sizes are in points; a character format's size is that many points times this factor.
    explicit RtfReader(qreal formatPointsPerRtfPoint = 1.0);

    // Replaces the document's content with the text read from `rtf`. Returns false, and leaves the
    // document empty, when the bytes are not RTF (they must begin with "{\rtf"), are larger than
    // kMaxInputBytes or break into more than kMaxLines paragraphs and lines.
    bool read(QByteArrayView rtf, QTextDocument& document) const;

private:
    qreal m_formatPointsPerRtfPoint;
};
