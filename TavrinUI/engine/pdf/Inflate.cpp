#include "Inflate.h"

#include <zlib.h>

namespace {

constexpr qsizetype chunk = 64 * 1024;

bool hasZlibHeader(QByteArrayView data) {
    if (data.size() < 2)
        return false;
    int cmf = quint8(data[0]);
    int flg = quint8(data[1]);
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && !(flg & 0x20);
}

// Inflates raw deflate data up to its final block. The zlib trailer is not checked: writers of PDF
// files often get the checksum wrong, and other readers accept such streams.
std::optional<QByteArray> inflateRaw(QByteArrayView data, qsizetype maxOutput) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    int status = Z_OK;
    qsizetype remainingIn = data.size();
    while (status == Z_OK) {
        if (stream.avail_in == 0 && remainingIn > 0) {
            stream.avail_in = uInt(std::min<qsizetype>(remainingIn, chunk));
            remainingIn -= stream.avail_in;
        }
        // One byte beyond the cap is room enough to tell an output that overflows it.
        qsizetype room = std::min(chunk, maxOutput + 1 - out.size());
        if (room <= 0)
            break;
        qsizetype before = out.size();
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(before + room - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && remainingIn == 0)
            break; // the input ended before the final block
        if (status == Z_BUF_ERROR)
            status = Z_OK;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || out.size() > maxOutput)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<QByteArray> inflateStream(QByteArrayView data, qsizetype maxOutput) {
    if (maxOutput < 0)
        return std::nullopt;
    if (hasZlibHeader(data)) {
        if (auto out = inflateRaw(data.sliced(2), maxOutput))
            return out;
    }
    return inflateRaw(data, maxOutput);
}
