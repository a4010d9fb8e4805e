#include "ConcurrencyLimit.h"
#include "LibraryStore.h"
#include "ServedConnection.h"
#include "StandinContext.h"
#include "StandinRoutes.h"

#include <QFile>
#include <algorithm>
#include <deque>
#include <httplib.h>
#include <memory>
#include <vector>

namespace standin {

namespace {

// Bytes read from disk and written per step: what a download holds in memory, however large its
// file, and how often it sees how fast its reader takes it.
constexpr qint64 kStepBytes = 16 * 1024;
// What the system holds for a reader beyond what it has taken: a reader's pace shows in the
// server's writes within this many bytes.
constexpr int kSendBufferBytes = 64 * 1024;

// How fast a reader takes a download: the bytes written over the last window (the writes follow
// the reads once the buffers between are full), against a floor.
class ReadPace {
public:
    ReadPace(qint64 minBytesPerSecond, qint64 windowMs, qint64 startMs)
        : m_minBytesPerSecond(minBytesPerSecond),
          m_windowMs(std::max<qint64>(1, windowMs)), m_samples{{startMs, 0}} {}

    void wrote(qint64 bytes, qint64 atMs) {
        m_total += bytes;
        m_samples.push_back({atMs, m_total});
        // The newest sample a whole window old is all that later checks need of the older ones.
        while (m_samples.size() > 2 && m_samples[1].first <= atMs - m_windowMs)
            m_samples.pop_front();
    }

    // Whether, a whole window in, the reader took less than the floor since the newest sample
    // that is a window old.
    bool tooSlow(qint64 atMs) const {
        const auto old = std::find_if(m_samples.rbegin(), m_samples.rend(),
                                      [&](const auto& sample) { return sample.first <= atMs - m_windowMs; });
        if (old == m_samples.rend())
            return false;
        return (m_total - old->second) * 1000 < m_minBytesPerSecond * (atMs - old->first);
    }

private:
    qint64 m_minBytesPerSecond;
    qint64 m_windowMs;
    qint64 m_total = 0;
    std::deque<std::pair<qint64, qint64>> m_samples; // (when, bytes written by then)
};

// One download in progress: its file, the buffer it reads through, its place among the downloads
// at once and its reader's pace.
struct Download {
    StandinContext& context;
    QFile file;
    std::vector<char> buffer;
    ConcurrencyLimit::Place place;
    ReadPace pace;
    bool paced = true; // false when the server itself sends slowly (DownloadMode::Slow)
    qint64 from = 0;   // where the reply's bytes start in the file

    explicit Download(StandinContext& owner)
        : context(owner), buffer(size_t(kStepBytes)),
          pace(owner.options().downloadMinBytesPerSecond, owner.options().downloadRateWindowMs, nowMs()) {}

    qint64 nowMs() const { return context.now().toMSecsSinceEpoch(); }

    // Writes up to `length` bytes of the reply from `offset` on; false when the file or the
    // client fails, or the client reads too slowly to keep its place.
    bool send(size_t offset, size_t length, httplib::DataSink& sink) {
        if (paced && pace.tooSlow(nowMs()))
            return false;
        const qint64 want = std::min<qint64>(qint64(length), qint64(buffer.size()));
        if (!file.seek(from + qint64(offset)))
            return false;
        const qint64 got = file.read(buffer.data(), want);
        if (got <= 0 || !sink.write(buffer.data(), size_t(got)))
            return false;
        pace.wrote(got, nowMs());
        return true;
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
// from disk as the client takes them, and only so many downloads run at once, shared by owner and
// link: a client that reads nothing holds a worker until the write time-out, one that reads below
// the floor rate until its pace shows it, never the file in memory.
void registerFileRoutes(httplib::Server& server, StandinContext& context) {
    auto downloads = context.places(context.options().maxDownloads, context.options().maxDownloads,
                                    QStringLiteral("Too many downloads at once; try again shortly."));
    server.Get(
        R"(/files/([^/]+))", [&context, downloads](const httplib::Request& req, httplib::Response& res) {
            if (req.has_header("Authorization")) {
                replyError(res, 400,
                           QStringLiteral("A file link carries its own key; send no Authorization header."));
                return;
            }
            const auto file = context.library().storedFile(QString::fromStdString(req.matches[1].str()));
            auto download = std::make_shared<Download>(context);
            download->file.setFileName(file ? file->path : QString());
            if (!file || !download->file.open(QIODevice::ReadOnly)) {
                replyError(res, 404, QStringLiteral("No such file."));
                return;
            }
            auto place = downloads->take({file->owner, file->key});
            if (const auto* busy = std::get_if<Busy>(&place)) {
                replyBusy(res, *busy);
                return;
            }
            download->place = std::get<ConcurrencyLimit::Place>(std::move(place));
            if (const auto served = ServedConnection::current())
                served->limitSendBuffer(kSendBufferBytes);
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
                download->paced = false;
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
