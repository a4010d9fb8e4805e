#include "pdfengine/Inflate.h"

#include "pdfengine/PdfEngineThreads.h"

#include <algorithm>
#include <atomic>
#include <limits>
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

// Inflates raw deflate data up to its final block into `out`, whose room is used before any more is
// asked for. The zlib trailer is not checked: writers of PDF files often get the checksum wrong, and
// other readers accept such streams.
bool inflateRaw(QByteArrayView data, qsizetype maxOutput, QByteArray& out) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    out.resize(0); // keeps what was allocated
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    int status = Z_OK;
    qsizetype remainingIn = data.size();
    while (status == Z_OK) {
        if (stream.avail_in == 0 && remainingIn > 0) {
            stream.avail_in = uInt(std::min<qsizetype>(remainingIn, chunk));
            remainingIn -= stream.avail_in;
        }
        // One byte beyond the cap is room enough to tell an output that overflows it.
        qsizetype room = std::min(std::max(chunk, out.capacity() - out.size()), maxOutput + 1 - out.size());
        if (room <= 0)
            break;
        qsizetype before = out.size();
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = uInt(std::min<qsizetype>(room, std::numeric_limits<uInt>::max()));
        const qsizetype offered = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(before + offered - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && remainingIn == 0)
            break; // the input ended before the final block
        if (status == Z_BUF_ERROR)
            status = Z_OK;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END && out.size() <= maxOutput;
}

} // namespace

bool inflateStream(QByteArrayView data, qsizetype maxOutput, QByteArray& into) {
    if (maxOutput < 0)
        return false;
    if (hasZlibHeader(data) && inflateRaw(data.sliced(2), maxOutput, into))
        return true;
    return inflateRaw(data, maxOutput, into);
}

std::optional<QByteArray> inflateStream(QByteArrayView data, qsizetype maxOutput) {
    QByteArray out;
    if (!inflateStream(data, maxOutput, out))
        return std::nullopt;
    return out;
}

std::vector<InflatedStream> inflateStreams(std::vector<QByteArrayView> streams, qsizetype maxOutput,
                                           qsizetype maxTotal, int helpers) {
    std::vector<InflatedStream> results(streams.size());
    std::atomic<qsizetype> total{0};
    PdfEngineThreads::forEachPart(streams.size(), helpers, [&](size_t index) {
        if (total.load() > maxTotal)
            return;
        InflatedStream& result = results[index];
        result.tried = true;
        result.data = inflateStream(streams[index], maxOutput);
        if (result.data)
            total += result.data->size();
    });
    return results;
}
