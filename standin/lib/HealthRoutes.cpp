#include "StandinContext.h"
#include "StandinRoutes.h"

#include <httplib.h>

namespace standin {

void registerHealthRoutes(httplib::Server& server, StandinContext& context) {
    server.Get("/health", [](const httplib::Request&, httplib::Response& res) {
        replyJson(res, 200, QJsonObject{{QStringLiteral("ok"), true}});
    });
    // Who the bearer token says the caller is; the simplest owner-scoped route.
    server.Get("/api/whoami", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto caller = context.authenticate(req, res);
        if (!caller)
            return;
        replyJson(res, 200, QJsonObject{{QStringLiteral("userId"), caller->userId}});
    });
}

} // namespace standin
