#include "pdfengine/Inflate.h"

#include "pdfengine/PdfEngineThreads.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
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

namespace {

// What the threads of one inflateStreams share; a helper that starts after the call returned still
// holds it, and finds every stream taken.
struct SharedInflation {
    std::vector<QByteArrayView> streams;
    std::vector<InflatedStream> results;
    qsizetype maxOutput = 0;
    qsizetype maxTotal = 0;
    std::atomic<size_t> next{0};
    std::atomic<qsizetype> total{0};
    std::mutex lock;
    std::condition_variable allDone;
    size_t done = 0;

    // Inflates streams until none is left to take.
    void work() {
        for (size_t index = next++; index < streams.size(); index = next++) {
            InflatedStream& result = results[index];
            if (total.load() <= maxTotal) {
                result.tried = true;
                result.data = inflateStream(streams[index], maxOutput);
                if (result.data)
                    total += result.data->size();
            }
            std::lock_guard<std::mutex> locked(lock);
            if (++done == streams.size())
                allDone.notify_all();
        }
    }
};

} // namespace

std::vector<InflatedStream> inflateStreams(std::vector<QByteArrayView> streams, qsizetype maxOutput,
                                           qsizetype maxTotal, int helpers) {
    if (streams.empty())
        return {};
    auto shared = std::make_shared<SharedInflation>();
    shared->streams = std::move(streams);
    shared->results.resize(shared->streams.size());
    shared->maxOutput = maxOutput;
    shared->maxTotal = maxTotal;
    const int started = std::clamp(helpers, 0, int(shared->streams.size()) - 1);
    for (int helper = 0; helper < started; ++helper)
        PdfEngineThreads::pool().start([shared] { shared->work(); });
    shared->work();
    std::unique_lock<std::mutex> locked(shared->lock);
    shared->allDone.wait(locked, [&] { return shared->done == shared->streams.size(); });
    return std::move(shared->results);
}
