#pragma once

#include <QByteArray>
#include <QList>

// Splits an event stream into lines as its bytes arrive: at LF, CR and CRLF, also when a CR ends
// one chunk and its LF starts the next. Works on bytes, so a UTF-8 character split between chunks
// is whole again in its line.
class EventStreamLines {
public:
    // The lines that the chunk completes, without their terminators.
    QList<QByteArray> feed(const QByteArray& chunk);
    // At the end of the stream: the last line when it had no terminator.
    QList<QByteArray> finish();

private:
    QByteArray m_partial;
    bool m_afterCR = false; // the previous chunk ended in CR: an LF first in the next one belongs to it
};
