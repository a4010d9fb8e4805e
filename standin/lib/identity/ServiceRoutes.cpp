#include "AttemptLimits.h"
#include "FirmKeys.h"
#include "GuessJudge.h"
#include "IdentityRouteFamilies.h"
#include "IdentityStore.h"
#include "Outbox.h"
#include "PasswordHasher.h"
#include "StandinContext.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <httplib.h>

namespace standin::identity {

namespace {
// The same floor as the program's registration form, for new accounts and reset passwords alike.
constexpr int kMinPasswordLength = 8;
constexpr int kMaxPasswordLength = 1024;

QString text(const QJsonObject& body, const char* key) {
    return body.value(QLatin1String(key)).toString();
}

std::optional<QString> checkPassword(const QString& password) {
    if (password.size() < kMinPasswordLength)
        return QStringLiteral("The password must be at least %1 characters long.").arg(kMinPasswordLength);
    if (password.size() > kMaxPasswordLength)
        return QStringLiteral("The password is too long.");
    return std::nullopt;
}

void replyHtml(httplib::Response& res, int status, const QString& title, const QString& bodyHtml) {
    res.status = status;
    const QString page =
        QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                       "<body style=\"font-family: sans-serif; max-width: 32em; margin: 4em auto\">"
                       "<h1>%1</h1>%2</body></html>")
            .arg(title.toHtmlEscaped(), bodyHtml);
    res.set_content(page.toStdString(), "text/html; charset=utf-8");
}

// The account of the bearer ID token (without the backend's verification check: an unverified
// account must still reach its own record), or nothing after replying 401.
std::optional<IdentityUser> bearerUser(StandinContext& context, const httplib::Request& req,
                                       httplib::Response& res) {
    const QString header = QString::fromStdString(req.get_header_value("Authorization"));
    const QString prefix = QStringLiteral("Bearer ");
    std::optional<TokenClaims> claims;
    if (header.startsWith(prefix))
        claims = context.signer().verify(header.mid(prefix.size()).trimmed(), context.now());
    std::optional<IdentityUser> user;
    IdentityStore store(context);
    // A token from before the last password change is refused.
    if (claims && claims->sessionEpoch >= store.sessionEpoch(claims->userId))
        user = store.userById(claims->userId);
    if (!user)
        replyError(res, 401, QStringLiteral("Your session has expired. Sign in again."));
    return user;
}

bool sendActionMail(StandinContext& context, const IdentityUser& user, const QString& kind) {
    IdentityStore store(context);
    const bool verify = kind == QLatin1String("verify");
    const QString code = store.createActionCode(
        kind, user.id, verify ? IdentityStore::kVerifyCodeSeconds : IdentityStore::kResetCodeSeconds);
    QUrl link(context.origin() +
              (verify ? QStringLiteral("/identity/verify") : QStringLiteral("/identity/reset")));
    link.setQuery(QUrlQuery{{QStringLiteral("code"), code}});
    OutboxMessage mail;
    mail.channel = QStringLiteral("email");
    mail.recipient = user.email.value_or(QString());
    mail.link = link.toString(QUrl::FullyEncoded);
    if (verify) {
        mail.subject = QStringLiteral("Verify your email address for Tavrin");
        mail.body = QStringLiteral("Open this link to verify your email address:\n%1").arg(mail.link);
    } else {
        mail.subject = QStringLiteral("Reset your Tavrin password");
        mail.body = QStringLiteral("Open this link to choose a new password:\n%1\n"
                                   "If you did not ask for this, ignore this mail.")
                        .arg(mail.link);
    }
    return Outbox(context).send(mail);
}

void registerAccountRoutes(httplib::Server& server, StandinContext& context) {
    server.Post("/identity/accounts", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto email = IdentityStore::normalizeEmail(text(*body, "email"));
        if (!email)
            return replyError(res, 400, QStringLiteral("The email address is badly formatted."));
        const QString password = text(*body, "password");
        if (const auto weak = checkPassword(password))
            return replyError(res, 400, *weak);
        // A sign-up at an address in use tells that it has an account: such sign-ups are limited over
        // all addresses (checked for every sign-up alike), new addresses are not, so that sign-ups
        // at made-up addresses never hold a real person's back.
        IdentityStore store(context);
        const bool inUse = store.userByEmail(*email).has_value();
        const QString overall = QStringLiteral("overall:accounts");
        AttemptLimits limits(context);
        const bool refused = inUse ? !limits.take(overall, AttemptLimits::kMaxAccountsOverall,
                                                  AttemptLimits::kOverallWindowSeconds)
                                   : limits.count(overall, AttemptLimits::kOverallWindowSeconds) >=
                                         AttemptLimits::kMaxAccountsOverall;
        if (refused)
            return replyTooMany(res,
                                QStringLiteral("Too many accounts are being made just now. Try again in a "
                                               "minute."),
                                AttemptLimits::kOverallWindowSeconds);
        // Hashed either way, so that the time does not tell either.
        const auto user = store.createPasswordUser(*email, PasswordHasher::hash(password));
        if (!user)
            return replyError(res, 400,
                              QStringLiteral("The email address is already in use by another account."));
        replyJson(res, 200,
                  store.startSession(*user, QLatin1String(IdentityStore::kPasswordProvider)).toJson());
    });

    auto judge = std::make_shared<GuessJudge>(context);
    server.Post("/identity/sign-in", [&context, judge](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        IdentityStore store(context);
        const auto email = IdentityStore::normalizeEmail(text(*body, "email"));
        if (!email)
            return replyError(res, 400, QStringLiteral("The email address or password is incorrect."));
        // Guesses are counted per address whether or not it has an account, and an unknown address
        // costs a hash as a known one does: neither the answer nor its time tells them apart.
        const auto user = store.userByEmail(*email);
        const auto hash = user ? store.passwordHash(user->id) : std::nullopt;
        switch (judge->judge(QStringLiteral("password:") + *email, hash.has_value(), [&] {
            return PasswordHasher::verify(text(*body, "password"),
                                          hash.value_or(PasswordHasher::unmatchable()));
        })) {
        case GuessJudge::Verdict::lockedOut:
            return replyError(res, 429, QStringLiteral("Too many failed sign-ins. Try again in an hour."));
        case GuessJudge::Verdict::busy:
            return replyTooMany(res,
                                QStringLiteral("Too many sign-ins are being tried just now. Try again in a "
                                               "few seconds."),
                                AttemptLimits::kOverallGuessWindowSeconds);
        case GuessJudge::Verdict::wrong:
            return replyError(res, 400, QStringLiteral("The email address or password is incorrect."));
        case GuessJudge::Verdict::right:
            break;
        }
        replyJson(res, 200,
                  store.startSession(*user, QLatin1String(IdentityStore::kPasswordProvider)).toJson());
    });

    server.Post(
        "/identity/sign-in/custom-token", [&context](const httplib::Request& req, httplib::Response& res) {
            const auto body = jsonBody(req, res);
            if (!body)
                return;
            IdentityStore store(context);
            const auto userId = store.redeemCustomToken(text(*body, "token"));
            const auto user = userId ? store.userById(*userId) : std::nullopt;
            if (!user)
                return replyError(res, 400, QStringLiteral("The sign-in token is invalid or has expired."));
            replyJson(res, 200,
                      store.startSession(*user, QLatin1String(IdentityStore::kCustomProvider)).toJson());
        });

    server.Post("/identity/token", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto session = IdentityStore(context).refreshSession(text(*body, "refreshToken"));
        if (!session)
            return replyError(res, 401, QStringLiteral("Your session has ended. Sign in again."));
        replyJson(res, 200, session->toJson());
    });

    server.Post("/identity/sign-out", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        IdentityStore(context).revokeRefreshToken(text(*body, "refreshToken"));
        replyJson(res, 200, QJsonObject{});
    });

    server.Post("/identity/password-reset", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto email = IdentityStore::normalizeEmail(text(*body, "email"));
        if (!email)
            return replyError(res, 400, QStringLiteral("The email address is badly formatted."));
        // The same answer whether or not the address has an account, so that nobody can find out
        // which addresses do: the address's own limit counts either way, the limit over all
        // addresses is checked either way but counts only the mails that go out.
        const auto user = IdentityStore(context).userByEmail(*email);
        switch (AttemptLimits(context).takeBoth(
            QStringLiteral("reset:") + *email, AttemptLimits::kMaxSendsPerRecipient,
            AttemptLimits::kSendWindowSeconds, QStringLiteral("overall:mails"),
            AttemptLimits::kMaxSendsOverall, AttemptLimits::kOverallWindowSeconds, user.has_value())) {
        case AttemptLimits::Taken::keyUsedUp:
            return replyError(
                res, 429,
                QStringLiteral("Too many reset mails were asked for. Wait a few minutes, then try "
                               "again."));
        case AttemptLimits::Taken::overallBusy:
            return replyTooMany(res,
                                QStringLiteral("Too many mails are being sent just now. Wait a minute, then "
                                               "try again."),
                                AttemptLimits::kOverallWindowSeconds);
        case AttemptLimits::Taken::yes:
            break;
        }
        if (user && !sendActionMail(context, *user, QStringLiteral("reset")))
            return replyError(res, 503, QStringLiteral("The mail could not be sent. Try again later."));
        replyJson(res, 200, QJsonObject{{QStringLiteral("sent"), true}});
    });
}

void registerUserRoutes(httplib::Server& server, StandinContext& context) {
    server.Get("/identity/user", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto user = bearerUser(context, req, res);
        if (!user)
            return;
        replyJson(res, 200, QJsonObject{{QStringLiteral("user"), user->toJson()}});
    });

    server.Post("/identity/user/display-name", [&context](const httplib::Request& req,
                                                          httplib::Response& res) {
        const auto user = bearerUser(context, req, res);
        if (!user)
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const QJsonValue name = body->value(QStringLiteral("displayName"));
        if (!name.isString() && !name.isNull())
            return replyError(res, 400, QStringLiteral("The display name must be text."));
        if (name.toString().size() > 200)
            return replyError(res, 400, QStringLiteral("The display name is too long."));
        if (!storableText(name.toString(), res))
            return;
        IdentityStore store(context);
        store.setDisplayName(user->id, name.isString() && !name.toString().isEmpty()
                                           ? std::optional<QString>(name.toString())
                                           : std::nullopt);
        replyJson(res, 200,
                  QJsonObject{{QStringLiteral("user"), store.userById(user->id).value_or(*user).toJson()}});
    });

    server.Post(
        "/identity/user/send-verification", [&context](const httplib::Request& req, httplib::Response& res) {
            const auto user = bearerUser(context, req, res);
            if (!user)
                return;
            if (!user->email)
                return replyError(res, 400, QStringLiteral("This account has no email address."));
            if (!sendActionMail(context, *user, QStringLiteral("verify")))
                return replyError(res, 503, QStringLiteral("The mail could not be sent. Try again later."));
            replyJson(res, 200, QJsonObject{{QStringLiteral("sent"), true}});
        });
}

// The pages that the links in the mails open in a browser.
void registerLinkPages(httplib::Server& server, StandinContext& context) {
    server.Get("/identity/verify", [&context](const httplib::Request& req, httplib::Response& res) {
        IdentityStore store(context);
        const auto userId = store.redeemActionCode(QStringLiteral("verify"),
                                                   QString::fromStdString(req.get_param_value("code")));
        if (!userId || !store.userById(*userId))
            return replyHtml(res, 400, QStringLiteral("This link has expired"),
                             QStringLiteral("<p>Ask Tavrin to send a new verification link.</p>"));
        store.setEmailVerified(*userId);
        replyHtml(res, 200, QStringLiteral("Email address verified"),
                  QStringLiteral("<p>You can return to Tavrin.</p>"));
    });

    server.Get("/identity/reset", [&context](const httplib::Request& req, httplib::Response& res) {
        const QString code = QString::fromStdString(req.get_param_value("code"));
        if (!IdentityStore(context).hasActionCode(QStringLiteral("reset"), code))
            return replyHtml(res, 400, QStringLiteral("This link has expired"),
                             QStringLiteral("<p>Ask Tavrin to send a new password-reset link.</p>"));
        replyHtml(res, 200, QStringLiteral("Choose a new password"),
                  QStringLiteral("<form method=\"post\" action=\"/identity/reset\">"
                                 "<input type=\"hidden\" name=\"code\" value=\"%1\">"
                                 "<p><input type=\"password\" name=\"password\" minlength=\"%2\" required "
                                 "autocomplete=\"new-password\"></p>"
                                 "<p><button type=\"submit\">Save password</button></p></form>")
                      .arg(code.toHtmlEscaped())
                      .arg(kMinPasswordLength));
    });

    server.Post("/identity/reset", [&context](const httplib::Request& req, httplib::Response& res) {
        const QString password = QString::fromStdString(req.get_param_value("password"));
        if (const auto weak = checkPassword(password))
            return replyHtml(res, 400, QStringLiteral("Choose another password"),
                             QStringLiteral("<p>%1 Open the link again.</p>").arg(weak->toHtmlEscaped()));
        IdentityStore store(context);
        const auto userId = store.resetPassword(QString::fromStdString(req.get_param_value("code")),
                                                PasswordHasher::hash(password));
        if (!userId)
            return replyHtml(res, 400, QStringLiteral("This link has expired"),
                             QStringLiteral("<p>Ask Tavrin to send a new password-reset link.</p>"));
        replyHtml(res, 200, QStringLiteral("Password changed"),
                  QStringLiteral("<p>Sign in to Tavrin with your new password.</p>"));
    });
}

// For tests and a person trying the program, only with the development routes on: they need no
// sign-in.
void registerDevRoutes(httplib::Server& server, StandinContext& context) {
    if (!context.options().developmentRoutes)
        return;
    server.Get("/identity/dev/outbox", [&context](const httplib::Request& req, httplib::Response& res) {
        std::optional<QString> recipient;
        if (req.has_param("to"))
            recipient = QString::fromStdString(req.get_param_value("to"));
        QJsonArray messages;
        for (const OutboxMessage& message : Outbox(context).messages(recipient))
            messages.append(message.toJson());
        replyJson(res, 200, QJsonObject{{QStringLiteral("messages"), messages}});
    });

    server.Post("/identity/dev/firm-keys", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const QString key = FirmKeys(context).create(text(*body, "phone"), text(*body, "key"));
        if (key.isEmpty())
            return replyError(res, 400, QStringLiteral("Give a mobile number with its country code."));
        replyJson(res, 200,
                  QJsonObject{{QStringLiteral("phone"), text(*body, "phone")}, {QStringLiteral("key"), key}});
    });
}
} // namespace

void replyTooMany(httplib::Response& res, const QString& message, qint64 windowSeconds) {
    replyError(res, 429, message);
    res.set_header("Retry-After", std::to_string(windowSeconds));
}

void registerServiceRoutes(httplib::Server& server, StandinContext& context) {
    registerAccountRoutes(server, context);
    registerUserRoutes(server, context);
    registerLinkPages(server, context);
    registerDevRoutes(server, context);
}

} // namespace standin::identity
