#include "ConcurrencyLimit.h"
#include "LibraryStore.h"
#include "StandinContext.h"
#include "StandinRoutes.h"

#include <QFile>
#include <httplib.h>
#include <memory>
#include <vector>

namespace standin {

namespace {

// Bytes read from disk per write: what a download holds in memory, however large its file and
// however slowly its client reads.
constexpr qint64 kReadBytes = 64 * 1024;

// One download in progress: its file, the buffer it reads through, and its place among the
// downloads at once.
struct Download {
    QFile file;
    std::vector<char> buffer;
    ConcurrencyLimit::Place place;
    qint64 from = 0; // where the reply's bytes start in the file

    // Writes up to `length` bytes of the reply from `offset` on; false when the file or the
    // client fails.
    bool send(size_t offset, size_t length, httplib::DataSink& sink) {
        const qint64 want = std::min<qint64>(qint64(length), qint64(buffer.size()));
        if (!file.seek(from + qint64(offset)))
            return false;
        const qint64 got = file.read(buffer.data(), want);
        return got > 0 && sink.write(buffer.data(), size_t(got));
    }
};

// The bytes a single range asks for, as [from, from + length) of a file of `size` bytes; nothing
// when none of them exists.
std::optional<std::pair<qint64, qint64>> rangeOf(const httplib::Range& range, qint64 size) {
    const auto [first, last] = range;
    if (first < 0) {
        // "-N": the last N bytes.
        if (last <= 0 || size == 0)
            return std::nullopt;
        const qint64 from = std::max<qint64>(0, size - last);
        return std::make_pair(from, size - from);
    }
    if (first >= size)
        return std::nullopt;
    const qint64 end = last < 0 || last >= size ? size - 1 : last;
    return std::make_pair(qint64(first), end - first + 1);
}

} // namespace

// Document links. Downloads go out without the bearer token, so a link's unguessable key is
// what ties it to its owner; a request that brings a token anyway is refused. The bytes are read
// from disk as the client takes them, and only so many downloads run at once: a client that reads
// nothing holds a worker until the write time-out, never the file in memory.
void registerFileRoutes(httplib::Server& server, StandinContext& context) {
    auto downloads = std::make_shared<ConcurrencyLimit>(context.options().maxDownloads, 1);
    server.Get(
        R"(/files/([^/]+))", [&context, downloads](const httplib::Request& req, httplib::Response& res) {
            if (req.has_header("Authorization")) {
                replyError(res, 400,
                           QStringLiteral("A file link carries its own key; send no Authorization header."));
                return;
            }
            const auto file = context.library().storedFile(QString::fromStdString(req.matches[1].str()));
            auto download = std::make_shared<Download>();
            download->file.setFileName(file ? file->path : QString());
            if (!file || !download->file.open(QIODevice::ReadOnly)) {
                replyError(res, 404, QStringLiteral("No such file."));
                return;
            }
            download->place = downloads->take();
            if (!download->place) {
                replyError(res, 503, QStringLiteral("Too many downloads at once; try again shortly."));
                res.set_header("Retry-After", "1");
                return;
            }
            const qint64 size = download->file.size();
            qint64 length = size;
            // One range is answered here (the server layer answers several with the whole file):
            // httplib would take the range's bounds from the client unchecked.
            if (req.ranges.size() == 1) {
                const auto range = rangeOf(req.ranges.front(), size);
                const_cast<httplib::Request&>(req).ranges.clear();
                if (!range) {
                    replyError(res, 416, QStringLiteral("The range asked for is outside the file."));
                    res.set_header("Content-Range", "bytes */" + std::to_string(size));
                    return;
                }
                download->from = range->first;
                length = range->second;
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(range->first) + '-' +
                                                    std::to_string(range->first + range->second - 1) + '/' +
                                                    std::to_string(size));
            }
            download->buffer.resize(size_t(kReadBytes));
            const std::string type = file->contentType.toStdString();
            switch (file->mode) {
            case DownloadMode::Normal:
                res.set_content_provider(size_t(length), type,
                                         [download](size_t offset, size_t left, httplib::DataSink& sink) {
                                             return download->send(offset, left, sink);
                                         });
                break;
            case DownloadMode::Slow: {
                const size_t chunk = size_t(context.library().slowChunkBytes());
                const int pauseMs = context.library().slowPauseMs();
                res.set_content_provider(size_t(length), type,
                                         [download, chunk, pauseMs, &context](size_t offset, size_t left,
                                                                              httplib::DataSink& sink) {
                                             if (offset > 0 && !context.pause(pauseMs))
                                                 return false;
                                             return download->send(offset, std::min(chunk, left), sink);
                                         });
                break;
            }
            case DownloadMode::FailMidway: {
                const size_t half = size_t(length) / 2;
                res.set_content_provider(size_t(length), type,
                                         [download, half](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset >= half)
                                                 return false;
                                             return download->send(offset, half - offset, sink);
                                         });
                break;
            }
            }
        });
}

} // namespace standin
