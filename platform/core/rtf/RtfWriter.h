#pragma once

#include <QByteArray>
#include <QtGlobal>

class QTextBlock;
class QTextDocument;

// What the control words written so far have set.
struct RtfRunStyle {
    bool bold = false;
    bool italic = false;
    int halfPoints = 0;

    bool operator==(const RtfRunStyle&) const = default;
};

// Writes a document as RTF that word processors and the macOS text system read back: one "\par"
// between paragraphs, bold, italic and size per run, every character outside ASCII as "\uN" with
// a "?" fallback, and a font table naming the document's default family. A paragraph with an
// identity (ParagraphIds) begins with it in a destination other readers pass over:
// "{\*\tavrinpid <16 hex digits>}".
//
// The text is written paragraph by paragraph: a paragraph's bytes depend only on its own runs, the
// document's default size and the style in force where it begins (the one the paragraph before it
// left), so that IncrementalRtfWriter can keep the bytes of paragraphs that did not change.
class RtfWriter {
public:
    using RunStyle = RtfRunStyle;
    static constexpr RunStyle kInitialStyle{.halfPoints = -1};
    static constexpr char kParagraphBreak[] = "\\par\n";
    static constexpr char kTrailer[] = "}";
    static constexpr char kParagraphIdWord[] = "tavrinpid";

    // A character format's size is this many points per RTF point (RtfReader's factor).
    explicit RtfWriter(qreal formatPointsPerRtfPoint = 1.0);

    QByteArray write(const QTextDocument& document) const;

    // The parts of write(): the header, then each paragraph (kParagraphBreak between two), then
    // kTrailer.
    QByteArray header(const QTextDocument& document) const;
    // Appends the paragraph, written after `style` with the document's default size; returns the
    // style in force at its end.
    RunStyle appendParagraph(const QTextBlock& block, RunStyle style, qreal defaultPoints,
                             QByteArray& out) const;

private:
    qreal m_formatPointsPerRtfPoint;
};
