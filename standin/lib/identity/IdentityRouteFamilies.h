#pragma once

#include <QString>
#include <optional>

namespace httplib {
class Server;
struct Response;
} // namespace httplib

namespace standin {
class StandinContext;
struct TokenClaims;
struct CallerRefusal;
} // namespace standin

namespace standin::identity {

// Creates every table of the identity side (idempotent).
void ensureIdentitySchema(StandinContext& context);

// The authentication service under "/identity/": accounts, sessions, the user record, the mail
// links ("/identity/verify", "/identity/reset") and, only when the stand-in runs with its
// development routes on, "/identity/dev/outbox" and "/identity/dev/firm-keys", which need no
// sign-in.
void registerServiceRoutes(httplib::Server& server, StandinContext& context);

// The backend's sign-in routes: "/api/phone/send-otp", "/api/phone/login-with-otp",
// "/api/reader-auth/dev-token". They answer with custom tokens for "/identity/sign-in/custom-token".
void registerPhoneSignInRoutes(httplib::Server& server, StandinContext& context);

// 429 for a limit over all addresses: it passes within its window, as "Retry-After" says.
void replyTooMany(httplib::Response& res, const QString& message, qint64 windowSeconds);

// The check on every backend caller: its account must not have been deleted (401), and a password
// account must have verified its address (403; the account's current record when it has one, else
// what the token says).
std::optional<CallerRefusal> refuseCaller(StandinContext& context, const TokenClaims& claims);

} // namespace standin::identity
