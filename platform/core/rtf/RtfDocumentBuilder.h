#pragma once

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

class QTextDocument;

// Puts text and paragraph breaks at the end of a document in as few insertions as it can: text and
// breaks of one character format go in together, with paragraph separators, in one call. Each call
// into the document costs far more than the characters it adds, and a brief may have tens of
// thousands of paragraphs of one look. The document comes out as one insertion per piece would
// leave it: every paragraph with a default block format, and the given character formats.
class RtfDocumentBuilder {
public:
    explicit RtfDocumentBuilder(QTextDocument& document);

    // Text without paragraph separators, in `format`.
    void appendText(const QString& text, const QTextCharFormat& format);
    // Ends the paragraph; the next one starts with `format` as its own character format (the one
    // typing into it while empty takes).
    void appendParagraph(const QTextCharFormat& format);
    // Gives the last paragraph, which holds no text yet, `format` as its own character format.
    void setEmptyParagraphFormat(const QTextCharFormat& format);
    // Puts what is held into the document.
    void flush();

    QTextCursor& cursor() { return m_cursor; }

private:
    QTextCursor m_cursor;
    QString m_pending;
    QTextCharFormat m_pendingFormat;
};
