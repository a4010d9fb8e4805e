#include "AttemptLimits.h"
#include "FirmKeys.h"
#include "GuessJudge.h"
#include "IdentityRouteFamilies.h"
#include "IdentityStore.h"
#include "Outbox.h"
#include "PhoneCodes.h"
#include "StandinContext.h"

#include <httplib.h>

namespace standin::identity {

namespace {
QString text(const QJsonObject& body, const char* key) {
    return body.value(QLatin1String(key)).toString();
}

void replyCustomToken(StandinContext& context, httplib::Response& res, const QString& phone,
                      const char* member) {
    IdentityStore store(context);
    const IdentityUser user = store.findOrCreatePhoneUser(phone);
    replyJson(res, 200, QJsonObject{{QLatin1String(member), store.issueCustomToken(user.id)}});
}
} // namespace

void registerPhoneSignInRoutes(httplib::Server& server, StandinContext& context) {
    server.Post("/api/phone/send-otp", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto phone = PhoneCodes::normalizePhone(text(*body, "phone"));
        if (!phone) {
            return replyJson(
                res, 400,
                QJsonObject{{QStringLiteral("success"), false},
                            {QStringLiteral("error"),
                             QStringLiteral("Enter a mobile number with its country code, such as "
                                            "+91 98765 43210.")}});
        }
        switch (PhoneCodes(context).allowSend(*phone)) {
        case AttemptLimits::Taken::keyUsedUp:
            return replyJson(res, 429,
                             QJsonObject{{QStringLiteral("success"), false},
                                         {QStringLiteral("error"),
                                          QStringLiteral("Too many codes were requested. Wait a few minutes, "
                                                         "then request a new one.")}});
        case AttemptLimits::Taken::overallBusy:
            res.set_header("Retry-After", std::to_string(AttemptLimits::kOverallWindowSeconds));
            return replyJson(
                res, 429,
                QJsonObject{{QStringLiteral("success"), false},
                            {QStringLiteral("error"),
                             QStringLiteral("Too many codes are being sent just now. Wait a minute, "
                                            "then request a new one.")}});
        case AttemptLimits::Taken::yes:
            break;
        }
        OutboxMessage sms;
        sms.channel = QStringLiteral("sms");
        sms.recipient = *phone;
        sms.code = PhoneCodes(context).issue(*phone);
        sms.body = QStringLiteral("Your Tavrin sign-in code is %1. It expires in %2 minutes.")
                       .arg(sms.code)
                       .arg(PhoneCodes::kLifetimeSeconds / 60);
        if (!Outbox(context).send(sms)) {
            return replyJson(res, 503,
                             QJsonObject{{QStringLiteral("success"), false},
                                         {QStringLiteral("error"),
                                          QStringLiteral("The SMS could not be sent. Try again later.")}});
        }
        replyJson(res, 200, QJsonObject{{QStringLiteral("success"), true}});
    });

    server.Post("/api/phone/login-with-otp", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto phone = PhoneCodes::normalizePhone(text(*body, "phone"));
        if (!phone)
            return replyError(res, 400, QStringLiteral("Enter a valid mobile number."));
        const QString code = text(*body, "otp");
        if (code.isEmpty())
            return replyError(res, 400, QStringLiteral("Enter the code from the SMS."));
        if (!PhoneCodes(context).mayGuess(*phone))
            return replyError(res, 429,
                              QStringLiteral("Too many wrong codes for this number. Try again in an hour."));
        switch (PhoneCodes(context).check(*phone, code)) {
        case PhoneCodes::Check::accepted:
            return replyCustomToken(context, res, *phone, "customToken");
        case PhoneCodes::Check::wrong:
            return replyError(res, 400,
                              QStringLiteral("That code is not right. Check the SMS and try again."));
        case PhoneCodes::Check::expired:
            return replyError(res, 400, QStringLiteral("That code has expired. Request a new one."));
        case PhoneCodes::Check::tooManyAttempts:
            return replyError(res, 400, QStringLiteral("Too many wrong codes. Request a new one."));
        case PhoneCodes::Check::none:
            break;
        }
        replyError(res, 400, QStringLiteral("No code was requested for this number. Request a new one."));
    });

    auto judge = std::make_shared<GuessJudge>(context);
    server.Post("/api/reader-auth/dev-token", [&context, judge](const httplib::Request& req,
                                                                httplib::Response& res) {
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const QString phone = text(*body, "phone");
        const QString key = text(*body, "devKey");
        if (phone.isEmpty() || key.isEmpty())
            return replyError(res, 400, QStringLiteral("Enter the phone number and the access key."));
        const auto normalized = PhoneCodes::normalizePhone(phone);
        if (!normalized)
            return replyError(res, 401, QStringLiteral("That access key is not valid for this number."));
        FirmKeys keys(context);
        switch (judge->judge(QStringLiteral("firm-key:") + *normalized, keys.has(*normalized),
                             [&] { return keys.check(*normalized, key); })) {
        case GuessJudge::Verdict::lockedOut:
            return replyError(res, 429,
                              QStringLiteral("Too many wrong access keys for this number. Try again in an "
                                             "hour."));
        case GuessJudge::Verdict::busy:
            return replyTooMany(res,
                                QStringLiteral("Too many access keys are being tried just now. Try again in "
                                               "a few seconds."),
                                AttemptLimits::kOverallGuessWindowSeconds);
        case GuessJudge::Verdict::wrong:
            return replyError(res, 401, QStringLiteral("That access key is not valid for this number."));
        case GuessJudge::Verdict::right:
            break;
        }
        replyCustomToken(context, res, *normalized, "token");
    });
}

} // namespace standin::identity
