/*
 * Each entry is written as a local header, its name and its data, while its central directory
 * record builds up in a separate buffer. That buffer is appended after the last entry and closed
 * by an end record holding the entry count, the directory's size and its offset.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>
#include <zlib.h>

// Builds small zip archives in memory for the text extraction tests: each entry stored as is
// or deflated, with the local headers and central directory a zip writer would produce.
inline QByteArray zipOf(const std::vector<std::pair<QString, QByteArray>>& entries, bool compress = true) {
    // Zip fields are little-endian, so the low byte is written first: 0x1234 becomes 0x34 and then
    // 0x12.
    auto put16 = [](QByteArray& out, quint16 v) {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    };
    auto put32 = [&](QByteArray& out, quint32 v) {
        put16(out, quint16(v & 0xffff));
        put16(out, quint16(v >> 16));
    };
    QByteArray archive;
    QByteArray directory;
    for (const auto& [name, content] : entries) {
        QByteArray data = content;
        if (compress) {
            z_stream stream{};
            // Negative window bits give a raw deflate stream with no zlib header or checksum, the
            // form a zip entry with method 8 holds.
            deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            // deflateBound sizes the buffer so that the single Z_FINISH call has room for all
            // output; the buffer is then cut down to total_out.
            data.resize(qsizetype(deflateBound(&stream, uLong(content.size()))));
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
            stream.avail_in = uInt(content.size());
            stream.next_out = reinterpret_cast<Bytef*>(data.data());
            stream.avail_out = uInt(data.size());
            deflate(&stream, Z_FINISH);
            data.resize(qsizetype(stream.total_out));
            deflateEnd(&stream);
        }
        // The CRC is taken over the uncompressed content, not the stored data.
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size())));
        const QByteArray fileName = name.toUtf8();
        // The offset of this entry's local header, recorded before the header is written so that
        // the directory record can point at it.
        const quint32 offset = quint32(archive.size());
        // Written into both the local header and the directory record, so that the two carry the
        // same method, CRC and sizes.
        auto common = [&](QByteArray& out) {
            put16(out, 20);               // version needed
            put16(out, 0);                // flags
            put16(out, compress ? 8 : 0); // method
            put32(out, 0);                // time and date
            put32(out, crc);
            put32(out, quint32(data.size()));
            put32(out, quint32(content.size()));
            put16(out, quint16(fileName.size()));
            put16(out, 0); // extra length
        };
        put32(archive, 0x04034b50);
        common(archive);
        archive += fileName + data;
        put32(directory, 0x02014b50);
        put16(directory, 20); // version made by
        common(directory);
        put16(directory, 0); // comment length
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += fileName;
    }
    const quint32 directoryOffset = quint32(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, quint16(entries.size()));
    put16(archive, quint16(entries.size()));
    put32(archive, quint32(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}
