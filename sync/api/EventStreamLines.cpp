/*
 * Cuts a byte stream into lines as chunks arrive. m_partial holds the unfinished line across feed
 * calls. m_afterCR joins a CRLF that is split between chunks. m_overflowed stops all output once a
 * line would exceed kMaxLineBytes. finish returns the last unterminated line.
 */
#include "sync/api/EventStreamLines.h"

#include <utility>

QList<QByteArray> EventStreamLines::feed(const QByteArray& chunk) {
    QList<QByteArray> lines;
    if (m_overflowed)
        return lines;
    qsizetype start = 0;
    // An empty chunk leaves the flag set. For "a\r" then "\nb", the first chunk yields "a" and the
    // LF that opens the second is skipped.
    if (m_afterCR && !chunk.isEmpty()) {
        m_afterCR = false;
        if (chunk.front() == '\n')
            start = 1;
    }
    for (qsizetype i = start; i < chunk.size(); ++i) {
        const char c = chunk[i];
        if (c != '\n' && c != '\r')
            continue;
        // The check comes before appending, so m_partial never exceeds the limit, and lines
        // completed earlier in this chunk are still returned.
        if (m_partial.size() + (i - start) > kMaxLineBytes)
            return overflow(lines);
        m_partial.append(chunk.constData() + start, i - start);
        lines.append(std::exchange(m_partial, QByteArray()));
        if (c == '\r') {
            // A CR that ends the chunk cannot yet see its LF, so the next chunk has to resolve it.
            if (i + 1 == chunk.size())
                m_afterCR = true;
            else if (chunk[i + 1] == '\n')
                ++i;
        }
        start = i + 1;
    }
    if (m_partial.size() + (chunk.size() - start) > kMaxLineBytes)
        return overflow(lines);
    m_partial.append(chunk.constData() + start, chunk.size() - start);
    return lines;
}

QList<QByteArray> EventStreamLines::overflow(QList<QByteArray> complete) {
    m_overflowed = true;
    m_partial = QByteArray();
    return complete;
}

QList<QByteArray> EventStreamLines::finish() {
    m_afterCR = false;
    if (m_overflowed || m_partial.isEmpty())
        return {};
    return {std::exchange(m_partial, QByteArray())};
}
