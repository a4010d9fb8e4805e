#pragma once

#include <QByteArray>
#include <QList>

// Splits an event stream into lines as its bytes arrive: at LF, CR and CRLF, also when a CR ends
// one chunk and its LF starts the next. Works on bytes, so a UTF-8 character split between chunks
// is whole again in its line.
//
// A line longer than kMaxLineBytes is never held whole: the splitter stops there and reports it
// (overflowed()), and gives no further lines.
class EventStreamLines {
public:
    // Far more than one event of an answer needs (a final event repeats the whole answer).
    static constexpr qsizetype kMaxLineBytes = 2 * 1024 * 1024;

    // The lines that the chunk completes, without their terminators.
    QList<QByteArray> feed(const QByteArray& chunk);
    // At the end of the stream: the last line when it had no terminator.
    QList<QByteArray> finish();
    // Whether a line ran past kMaxLineBytes; the stream is then not to be read further.
    bool overflowed() const { return m_overflowed; }

private:
    QList<QByteArray> overflow(QList<QByteArray> complete);

    QByteArray m_partial;
    bool m_overflowed = false;
    bool m_afterCR = false; // the previous chunk ended in CR: an LF first in the next one belongs to it
};
