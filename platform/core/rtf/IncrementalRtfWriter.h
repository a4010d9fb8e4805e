#pragma once

#include "RtfWriter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QTextDocument;

// Writes the same bytes as RtfWriter::write() for one document, encoding anew only the paragraphs
// that changed since the previous write. The document's change reports (contentsChange, which its
// layout relies on too) mark the paragraphs they touch; every other paragraph's bytes are reused
// while the style in force where it begins is the one it was written after. So a write after a
// keystroke costs one paragraph's encoding plus copying the bytes of the others.
class IncrementalRtfWriter final : public QObject {
    Q_OBJECT

public:
    IncrementalRtfWriter(QTextDocument* document, qreal formatPointsPerRtfPoint = 1.0,
                         QObject* parent = nullptr);

    // The RTF of the whole document; nothing once the document is gone.
    QByteArray write();
    // How many paragraphs the last write() encoded anew.
    int lastEncodedParagraphs() const { return m_lastEncoded; }

private:
    struct Paragraph {
        QByteArray bytes;
        RtfWriter::RunStyle in;
        RtfWriter::RunStyle out;
        // The block's length when written; -1 while the paragraph must be written anew.
        int length = -1;
    };

    void noteChange(int position, int charsAdded);
    int blockNumberAt(int position) const;

    QPointer<QTextDocument> m_document;
    RtfWriter m_writer;
    // One per block, in order, as the blocks were after the last change reported.
    std::vector<Paragraph> m_paragraphs;
    QString m_family;
    qreal m_defaultPoints = 0;
    QByteArray m_header;
    qsizetype m_lastSize = 0;
    int m_lastEncoded = 0;
};
