#include "pdfengine/text/PageTextFrames.h"

#include <QtEndian>
#include <algorithm>
#include <zlib.h>

namespace PageTextFrames {

namespace {

constexpr char kMagic[4] = {'P', 'T', 'X', 'T'};

quint32 crcOf(QByteArrayView bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GB a call; a frame is far smaller.
    return quint32(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

bool knownKind(quint8 kind) {
    switch (Kind(kind)) {
    case Kind::Opened:
    case Kind::Page:
    case Kind::End:
    case Kind::Refused:
        return true;
    }
    return false;
}

} // namespace

QByteArray encode(Kind kind, quint32 page, QByteArrayView payload) {
    QByteArray frame(kHeaderSize + payload.size() + kCheckSize, Qt::Uninitialized);
    char* out = frame.data();
    memcpy(out, kMagic, 4);
    out[4] = char(kind);
    out[5] = out[6] = out[7] = 0;
    qToLittleEndian<quint32>(page, out + 8);
    qToLittleEndian<quint32>(quint32(payload.size()), out + 12);
    if (!payload.isEmpty())
        memcpy(out + kHeaderSize, payload.data(), size_t(payload.size()));
    const qsizetype checked = kHeaderSize + payload.size();
    qToLittleEndian<quint32>(crcOf(QByteArrayView(out, checked)), out + checked);
    return frame;
}

QByteArray pageFrame(int page, const QString& text, int characterCount) {
    QByteArray payload(kCountSize + text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<qint32>(std::max(characterCount, -1), payload.data());
    qToLittleEndian<quint16>(text.utf16(), text.size(), payload.data() + kCountSize);
    return encode(Kind::Page, quint32(page), payload);
}

QString textOf(const Frame& frame) {
    if (frame.payload.size() < kCountSize)
        return QString();
    QString text((frame.payload.size() - kCountSize) / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(frame.payload.constData() + kCountSize, text.size(), text.data());
    return text;
}

int characterCountOf(const Frame& frame) {
    return frame.payload.size() < kCountSize ? -1 : qFromLittleEndian<qint32>(frame.payload.constData());
}

void Reader::append(QByteArrayView bytes) {
    if (m_damaged)
        return;
    // Frames already given are dropped once they are most of the buffer, so that a long stream is not
    // copied again for every frame.
    if (m_at > 0 && m_at >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    m_buffer.append(bytes);
}

Result<std::optional<Frame>, QString> Reader::next() {
    if (m_damaged)
        return QStringLiteral("read past damage");
    const qsizetype available = m_buffer.size() - m_at;
    if (available < kHeaderSize)
        return std::optional<Frame>();
    const char* head = m_buffer.constData() + m_at;
    const auto damaged = [this](const char* why) -> Result<std::optional<Frame>, QString> {
        m_damaged = true;
        return QString::fromLatin1(why);
    };
    if (memcmp(head, kMagic, 4) != 0)
        return damaged("no frame mark");
    const auto kind = quint8(head[4]);
    if (!knownKind(kind) || head[5] || head[6] || head[7])
        return damaged("unknown frame kind");
    const quint32 page = qFromLittleEndian<quint32>(head + 8);
    const quint32 length = qFromLittleEndian<quint32>(head + 12);
    if (length > kMaxPayload)
        return damaged("frame too long");
    if (Kind(kind) == Kind::Page ? length < quint32(kCountSize) || length % 2 != 0
                                 : Kind(kind) != Kind::Refused && length != 0)
        return damaged("payload of the wrong length");
    const qsizetype whole = kHeaderSize + qsizetype(length) + kCheckSize;
    if (available < whole)
        return std::optional<Frame>();
    const qsizetype checked = kHeaderSize + qsizetype(length);
    if (crcOf(QByteArrayView(head, checked)) != qFromLittleEndian<quint32>(head + checked))
        return damaged("check failed");
    if (Kind(kind) == Kind::Page && qFromLittleEndian<qint32>(head + kHeaderSize) < -1)
        return damaged("count out of range");
    Frame frame{Kind(kind), page, QByteArray(head + kHeaderSize, qsizetype(length))};
    m_at += whole;
    return std::optional<Frame>(std::move(frame));
}

} // namespace PageTextFrames
