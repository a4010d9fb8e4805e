#include "RtfDocumentBuilder.h"

#include <QTextDocument>

RtfDocumentBuilder::RtfDocumentBuilder(QTextDocument& document) : m_cursor(&document) {
    m_cursor.movePosition(QTextCursor::End);
}

void RtfDocumentBuilder::appendText(const QString& text, const QTextCharFormat& format) {
    if (text.isEmpty())
        return;
    if (!m_pending.isEmpty() && format != m_pendingFormat)
        flush();
    if (m_pending.isEmpty())
        m_pendingFormat = format;
    m_pending += text;
}

void RtfDocumentBuilder::appendParagraph(const QTextCharFormat& format) {
    // Inserted text makes each separator in it a new paragraph whose character format is the
    // text's, and whose block format is that of the paragraph it was typed into (the default here).
    if (!m_pending.isEmpty() && format != m_pendingFormat)
        flush();
    if (m_pending.isEmpty())
        m_pendingFormat = format;
    m_pending += QChar(QChar::ParagraphSeparator);
}

void RtfDocumentBuilder::setEmptyParagraphFormat(const QTextCharFormat& format) {
    if (m_pending.endsWith(QChar(QChar::ParagraphSeparator))) {
        // The paragraph is still held: it starts again with the other format.
        m_pending.chop(1);
        appendParagraph(format);
        return;
    }
    flush();
    m_cursor.setBlockCharFormat(format);
}

void RtfDocumentBuilder::flush() {
    if (m_pending.isEmpty())
        return;
    m_cursor.insertText(m_pending, m_pendingFormat);
    m_pending.resize(0);
}
