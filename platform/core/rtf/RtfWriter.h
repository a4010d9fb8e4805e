#pragma once

#include <QByteArray>
#include <QtGlobal>

class QTextDocument;

// Writes a document as RTF that word processors and the macOS text system read back: one "\par"
// between paragraphs, bold, italic and size per run, every character outside ASCII as "\uN" with
// a "?" fallback, and a font table naming the document's default family.
class RtfWriter {
public:
    // A character format's size is this many points per RTF point (RtfReader's factor).
    explicit RtfWriter(qreal formatPointsPerRtfPoint = 1.0);

    QByteArray write(const QTextDocument& document) const;

private:
    qreal m_formatPointsPerRtfPoint;
};
