#include "ZipReader.h"

#include <zlib.h>

namespace standin {

namespace {

quint32 read32(const QByteArray& data, qsizetype at) {
    if (at < 0 || at + 4 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 read16(const QByteArray& data, qsizetype at) {
    if (at < 0 || at + 2 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

std::optional<QByteArray> inflateRaw(const QByteArray& input, qint64 expected, qint64 maxBytes) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray output;
    output.reserve(qsizetype(std::min(expected, maxBytes)));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    char buffer[64 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        output.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        if (output.size() > maxBytes) {
            rc = Z_MEM_ERROR;
            break;
        }
        if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // truncated input
    }
    inflateEnd(&stream);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return output;
}

} // namespace

std::optional<QByteArray> ZipReader::entry(const QString& name, qint64 maxBytes) const {
    // The end-of-central-directory record sits within the last 64 KiB + 22 bytes.
    qsizetype end = -1;
    for (qsizetype at = m_archive.size() - 22; at >= 0 && at >= m_archive.size() - 22 - 65535; --at)
        if (read32(m_archive, at) == 0x06054b50) {
            end = at;
            break;
        }
    if (end < 0)
        return std::nullopt;
    const int count = read16(m_archive, end + 10);
    qsizetype at = read32(m_archive, end + 16);
    const QByteArray wanted = name.toUtf8();
    for (int i = 0; i < count; ++i) {
        if (read32(m_archive, at) != 0x02014b50)
            return std::nullopt;
        const quint16 method = read16(m_archive, at + 10);
        const quint32 compressed = read32(m_archive, at + 20);
        const quint32 size = read32(m_archive, at + 24);
        const quint16 nameLength = read16(m_archive, at + 28);
        const quint16 extraLength = read16(m_archive, at + 30);
        const quint16 commentLength = read16(m_archive, at + 32);
        const quint32 localOffset = read32(m_archive, at + 42);
        const QByteArray entryName = m_archive.mid(at + 46, nameLength);
        at += 46 + nameLength + extraLength + commentLength;
        if (entryName != wanted)
            continue;
        if (qint64(size) > maxBytes || read32(m_archive, localOffset) != 0x04034b50)
            return std::nullopt;
        const qsizetype dataStart = qsizetype(localOffset) + 30 + read16(m_archive, localOffset + 26) +
                                    read16(m_archive, localOffset + 28);
        if (dataStart + qsizetype(compressed) > m_archive.size())
            return std::nullopt;
        const QByteArray data = m_archive.mid(dataStart, compressed);
        if (method == 0)
            return data;
        if (method == 8)
            return inflateRaw(data, size, maxBytes);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace standin
