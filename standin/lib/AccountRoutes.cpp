#include "LibraryStore.h"
#include "StandinContext.h"
#include "StandinRoutes.h"
#include "identity/IdentityStore.h"

#include <httplib.h>

namespace standin {

// GET "/api/reader/account/summary": what deleting the caller's account would remove.
// DELETE "/api/reader/account" with {"confirm": "DELETE"}: removes everything the stand-in keeps
// for the caller (every family's owner purge) and the sign-in account itself.
void registerAccountRoutes(httplib::Server& server, StandinContext& context) {
    server.Get(
        "/api/reader/account/summary", [&context](const httplib::Request& req, httplib::Response& res) {
            const auto caller = context.authenticate(req, res);
            if (!caller)
                return;
            const LibraryStore::Summary library = context.library().summary(caller->userId);
            replyJson(res, 200,
                      QJsonObject{
                          {QStringLiteral("documents"), library.caseFiles + library.orders + library.uploads},
                          {QStringLiteral("projects"), library.spaces},
                          {QStringLiteral("cases"), library.cases},
                          {QStringLiteral("storedFiles"), library.caseFiles + library.uploads},
                      });
        });

    server.Delete("/api/reader/account", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto call = context.openJson(req, res);
        if (!call)
            return;
        const TokenClaims* caller = &call->caller;
        const QJsonObject* body = &call->body;
        if (body->value(QStringLiteral("confirm")).toString() != QLatin1String("DELETE")) {
            replyError(res, 400, QStringLiteral("Type DELETE to confirm."));
            return;
        }
        context.purgeOwner(caller->userId);
        identity::IdentityStore(context).deleteUser(caller->userId);
        replyJson(res, 200, QJsonObject{{QStringLiteral("success"), true}});
    });
}

} // namespace standin
