/*
 * Checks how SyncTransportError reads a failed response. serverMessage takes the string under
 * error in a JSON object body, tooLargeMessage applies only to status 413, and isPermanentRefusal
 * says which statuses count as permanent refusals.
 */
#include "core/TransportFailure.h"

#include <gtest/gtest.h>

namespace {

// For 413, the too-large text is the server's error string, even an empty one. An HTML, numeric or
// array body gives the fallback sentence instead. serverMessage, by contrast, gives nullopt for an
// empty string. Of the statuses shown, 403, 413 and 429 are permanent. 402, 404, 430, 500, status
// 0 and the non-server errors are not.
TEST(SyncTransportError, MessagesAndRefusalsFollowStatusAndBody) {
    const QString fallback = QStringLiteral("That file is too large to upload.");
    const struct {
        const char* name;
        SyncTransportError error;
        std::optional<QString> serverMessage;
        std::optional<QString> tooLarge;
        bool permanent;
    } cases[] = {
        {"500 with error text", SyncTransportError::server(500, QStringLiteral(R"({"error":"Disk full"})")),
         QStringLiteral("Disk full"), std::nullopt, false},
        {"413 html", SyncTransportError::server(413, QStringLiteral("<html>too big</html>")), std::nullopt,
         fallback, true},
        {"413 empty error", SyncTransportError::server(413, QStringLiteral(R"({"error":""})")), std::nullopt,
         QString(), true},
        {"413 numeric error", SyncTransportError::server(413, QStringLiteral(R"({"error":5})")), std::nullopt,
         fallback, true},
        {"413 array body", SyncTransportError::server(413, QStringLiteral(R"(["error"])")), std::nullopt,
         fallback, true},
        {"413 with text", SyncTransportError::server(413, QStringLiteral(R"({"error":"Max 50 MB"})")),
         QStringLiteral("Max 50 MB"), QStringLiteral("Max 50 MB"), true},
        {"403", SyncTransportError::server(403, QStringLiteral(R"({"error":"No"})")), QStringLiteral("No"),
         std::nullopt, true},
        {"429", SyncTransportError::server(429, QString()), std::nullopt, std::nullopt, true},
        {"404", SyncTransportError::server(404, QString()), std::nullopt, std::nullopt, false},
        {"402", SyncTransportError::server(402, QString()), std::nullopt, std::nullopt, false},
        {"430", SyncTransportError::server(430, QString()), std::nullopt, std::nullopt, false},
        {"0", SyncTransportError::server(0, QString()), std::nullopt, std::nullopt, false},
        {"badResponse", SyncTransportError::badResponse(), std::nullopt, std::nullopt, false},
        {"notImplemented", SyncTransportError::notImplemented(), std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.serverMessage(), c.serverMessage) << c.name;
        EXPECT_EQ(c.error.tooLargeMessage(), c.tooLarge) << c.name;
        EXPECT_EQ(c.error.isPermanentRefusal(), c.permanent) << c.name;
    }
}

} // namespace
