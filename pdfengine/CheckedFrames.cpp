/*
 * Writes and reads the framed stream described in the header. encode lays out one whole frame with
 * its CRC last. Reader keeps incoming bytes in a buffer and checks each frame's head, length and
 * CRC in turn before handing frames out in order. Its state is that buffer, the offset m_at of the
 * first byte not yet given as a frame, and a damaged flag. Once next sets that flag, append drops
 * every later byte and next fails on every later call.
 */
#include "pdfengine/CheckedFrames.h"

#include <QtEndian>
#include <cstring>
#include <zlib.h>

namespace CheckedFrames {

namespace {

quint32 crcOf(QByteArrayView bytes) {
    // crc32 with a null buffer gives zlib's starting value, so each check covers only one frame's
    // bytes and never carries over from an earlier frame.
    const uLong start = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GB a call; a frame is far smaller.
    return quint32(crc32(start, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

} // namespace

QByteArray encode(QByteArrayView mark, quint8 kind, quint32 number, QByteArrayView payload) {
    Q_ASSERT(mark.size() == 4);
    // Every byte is written below, padding included. Example: a 3-byte payload gives 16 + 3 + 4 =
    // 23 bytes, with the CRC at offset 19.
    QByteArray frame(kHeaderSize + payload.size() + kCheckSize, Qt::Uninitialized);
    char* out = frame.data();
    memcpy(out, mark.data(), 4);
    out[4] = char(kind);
    out[5] = out[6] = out[7] = 0;
    qToLittleEndian<quint32>(number, out + 8);
    qToLittleEndian<quint32>(quint32(payload.size()), out + 12);
    if (!payload.isEmpty())
        memcpy(out + kHeaderSize, payload.data(), size_t(payload.size()));
    const qsizetype checked = kHeaderSize + payload.size();
    qToLittleEndian<quint32>(crcOf(QByteArrayView(out, checked)), out + checked);
    return frame;
}

void Reader::append(QByteArrayView bytes) {
    if (m_damaged)
        return;
    // Frames already given are dropped once they are most of the buffer, so that a long stream is not
    // copied again for every frame.
    if (m_at > 0 && m_at >= m_buffer.size() / 2) {
        // Example: with m_at 600 in a 1000-byte buffer, 600 >= 500, so the given frames are cut
        // away and m_at restarts at 0 before the new bytes go in.
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    m_buffer.append(bytes);
}

Result<std::optional<Frame>, QString> Reader::next() {
    if (m_damaged)
        return QStringLiteral("read past damage");
    const qsizetype available = m_buffer.size() - m_at;
    // Too few bytes for a head means the frame has not arrived yet; this is not damage.
    if (available < kHeaderSize)
        return std::optional<Frame>();
    const char* head = m_buffer.constData() + m_at;
    const auto damaged = [this](const char* why) -> Result<std::optional<Frame>, QString> {
        m_damaged = true;
        return QString::fromLatin1(why);
    };
    if (memcmp(head, m_mark.constData(), 4) != 0)
        return damaged("no frame mark");
    if (head[5] || head[6] || head[7])
        return damaged("damaged frame head");
    const quint32 length = qFromLittleEndian<quint32>(head + 12);
    // The length is judged as soon as the head is in, so a damaged length ends the stream at once
    // instead of leaving the reader waiting for bytes that never come.
    if (length > m_maxPayload)
        return damaged("frame too long");
    const qsizetype whole = kHeaderSize + qsizetype(length) + kCheckSize;
    if (available < whole)
        return std::optional<Frame>();
    const qsizetype checked = kHeaderSize + qsizetype(length);
    if (crcOf(QByteArrayView(head, checked)) != qFromLittleEndian<quint32>(head + checked))
        return damaged("check failed");
    Frame frame{quint8(head[4]), qFromLittleEndian<quint32>(head + 8),
                QByteArray(head + kHeaderSize, qsizetype(length))};
    // m_at moves only past a checked frame, so a frame still arriving is read again from its head
    // on the next call.
    m_at += whole;
    return std::optional<Frame>(std::move(frame));
}

} // namespace CheckedFrames
