#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

// A stream of frames between the program and a helper process, each checked on its own, so that a
// damaged or foreign byte is noticed at the frame it lands in and nothing after it is taken.
//
// A frame: a mark naming the stream (four bytes), kind (one byte), three zero bytes, a number (u32),
// payload length (u32), the payload, and the CRC-32 of everything before it in the frame (u32);
// numbers little-endian. What kinds there are and what their payloads hold is the stream's own.
namespace CheckedFrames {

struct Frame {
    quint8 kind = 0;
    quint32 number = 0;
    QByteArray payload;
};

inline constexpr int kHeaderSize = 16;
inline constexpr int kCheckSize = 4;

// `mark` is four bytes.
QByteArray encode(QByteArrayView mark, quint8 kind, quint32 number, QByteArrayView payload = {});

// Takes a stream's bytes as they come and gives its frames one by one. A frame that is not whole yet
// waits for its bytes; a damaged one (another mark, non-zero padding, a payload longer than maxPayload,
// a failed check) ends the stream.
class Reader {
public:
    Reader(QByteArray mark, quint32 maxPayload) : m_mark(std::move(mark)), m_maxPayload(maxPayload) {}

    void append(QByteArrayView bytes);
    // The next whole frame, nothing while its bytes have not all come, or why the stream is damaged.
    Result<std::optional<Frame>, QString> next();
    // Bytes taken but not yet given as frames.
    qsizetype pending() const { return m_buffer.size() - m_at; }

private:
    QByteArray m_mark;
    quint32 m_maxPayload;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_damaged = false;
};

} // namespace CheckedFrames
