#include "LibraryStore.h"
#include "StandinContext.h"
#include "StandinRoutes.h"

#include <QFile>
#include <httplib.h>
#include <memory>

namespace standin {

// Document links. Downloads go out without the bearer token, so a link's unguessable key is
// what ties it to its owner; a request that brings a token anyway is refused.
void registerFileRoutes(httplib::Server& server, StandinContext& context) {
    server.Get(R"(/files/([^/]+))", [&context](const httplib::Request& req, httplib::Response& res) {
        if (req.has_header("Authorization")) {
            replyError(res, 400,
                       QStringLiteral("A file link carries its own key; send no Authorization header."));
            return;
        }
        const auto file = context.library().storedFile(QString::fromStdString(req.matches[1].str()));
        QFile stored(file ? file->path : QString());
        if (!file || !stored.open(QIODevice::ReadOnly)) {
            replyError(res, 404, QStringLiteral("No such file."));
            return;
        }
        const auto bytes = std::make_shared<std::string>(stored.readAll().toStdString());
        switch (file->mode) {
        case DownloadMode::Normal:
            res.set_content(*bytes, file->contentType.toStdString());
            break;
        case DownloadMode::Slow: {
            const size_t chunk = size_t(context.library().slowChunkBytes());
            const int pauseMs = context.library().slowPauseMs();
            res.set_content_provider(
                bytes->size(), file->contentType.toStdString(),
                [bytes, chunk, pauseMs, &context](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (offset > 0 && !context.pause(pauseMs))
                        return false;
                    return sink.write(bytes->data() + offset, std::min(chunk, length));
                });
            break;
        }
        case DownloadMode::FailMidway: {
            const size_t half = bytes->size() / 2;
            res.set_content_provider(bytes->size(), file->contentType.toStdString(),
                                     [bytes, half](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset >= half)
                                             return false;
                                         return sink.write(bytes->data() + offset, half - offset);
                                     });
            break;
        }
        }
    });
}

} // namespace standin
