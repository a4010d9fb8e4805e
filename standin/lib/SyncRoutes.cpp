#include "StandinContext.h"
#include "StandinRoutes.h"
#include "SyncStore.h"

#include <QJsonArray>
#include <httplib.h>

namespace standin {

void registerSyncRoutes(httplib::Server& server, StandinContext& context) {
    server.Post("/api/reader/sync", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto caller = context.authenticate(req, res);
        if (!caller || !sentAsJson(req, res))
            return;
        auto parsed = parseSyncRequest(QByteArray::fromStdString(req.body));
        if (const auto* error = std::get_if<QString>(&parsed)) {
            replyError(res, 400, *error);
            return;
        }
        const SyncRequest& request = std::get<SyncRequest>(parsed);
        if (!request.changes.empty() && !context.roomFor(caller->userId, qint64(req.body.size()), res))
            return;
        const auto reply = context.sync().exchange(caller->userId, request);
        replyJson(res, 200,
                  QJsonObject{{QStringLiteral("nextCursor"), reply.nextCursor},
                              {QStringLiteral("accepted"), QJsonArray::fromStringList(reply.accepted)},
                              {QStringLiteral("changes"), reply.changes}});
    });
}

} // namespace standin
