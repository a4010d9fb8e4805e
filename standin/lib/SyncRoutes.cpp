#include "ServedConnection.h"
#include "StandinContext.h"
#include "StandinRoutes.h"
#include "SyncStore.h"

#include <QJsonArray>
#include <httplib.h>

namespace standin {

void registerSyncRoutes(httplib::Server& server, StandinContext& context) {
    // A sync request carries all of a client's unsent changes, read whole into memory: only a few
    // large ones at once, one per account, so that slow pushes hold neither memory nor workers.
    auto large =
        context.places(context.options().maxLargeSyncBodies, context.options().maxLargeSyncBodiesPerUser,
                       QStringLiteral("Too many large syncs are in progress; try again shortly."));
    context.setGate(
        "POST", "/api/reader/sync",
        RouteGate{
            context.options().maxSyncBodyBytes, true, {}, large, [&context](const httplib::Request& req) {
                const auto caller = context.caller(req);
                const auto* claims = std::get_if<TokenClaims>(&caller);
                return QStringList{claims ? claims->userId : QString()};
            }});
    server.Post("/api/reader/sync", [&context](const httplib::Request& req, httplib::Response& res) {
        // The body is in: the server's own work on it is not a slow client's to be taken back.
        if (const auto served = ServedConnection::current())
            served->keepPlaces();
        const auto caller = context.authenticate(req, res);
        if (!caller || !sentAsJson(req, res))
            return;
        // Parsed in place: a copy of a body of tens of megabytes is as large again.
        auto parsed = parseSyncRequest(QByteArray::fromRawData(req.body.data(), qsizetype(req.body.size())));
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
