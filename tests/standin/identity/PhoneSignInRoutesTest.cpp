#include "IdentityFixture.h"
#include "identity/FirmKeys.h"
#include "identity/PhoneCodes.h"

#include <QRegularExpression>

using standin::identity::FirmKeys;
using standin::identity::PhoneCodes;

namespace {

class PhoneSignInRoutesTest : public IdentityFixture {
protected:
    QString requestCode(const QString& phone) {
        const auto sent = post("/api/phone/send-otp", {{"phone", phone}});
        EXPECT_EQ(sent.status, 200) << sent.body.toStdString();
        EXPECT_EQ(sent.json.value("success"), QJsonValue(true));
        const auto sms = lastMessageTo(*PhoneCodes::normalizePhone(phone));
        return sms ? sms->code : QString();
    }

    Reply login(const QString& phone, const QString& code) {
        return post("/api/phone/login-with-otp", {{"phone", phone}, {"otp", code}});
    }

    // Exchanges a custom token for a session; the signed-in user.
    QJsonObject exchange(const QString& customToken) {
        const auto session = post("/identity/sign-in/custom-token", {{"token", customToken}});
        EXPECT_EQ(session.status, 200);
        EXPECT_EQ(get("/api/whoami", session.json.value("idToken").toString()).status, 200);
        return session.json.value("user").toObject();
    }
};

TEST_F(PhoneSignInRoutesTest, SmsCodeSignsInOnceAndAlwaysAsTheSameUser) {
    const QString code = requestCode(QStringLiteral("+91 98765 43210"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(code).hasMatch())
        << code.toStdString();
    const auto sms = lastMessageTo(QStringLiteral("+919876543210"));
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->channel, QStringLiteral("sms"));
    EXPECT_TRUE(sms->body.contains(code));

    const auto accepted = login(QStringLiteral("+91 98765 43210"), code);
    ASSERT_EQ(accepted.status, 200);
    const QJsonObject user = exchange(accepted.json.value("customToken").toString());
    EXPECT_EQ(user.value("phoneNumber").toString(), QStringLiteral("+919876543210"));

    EXPECT_EQ(login(QStringLiteral("+919876543210"), code).status, 400) << "a code is used once";

    const auto again = login(QStringLiteral("+91-98765-43210"), requestCode(QStringLiteral("+919876543210")));
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(exchange(again.json.value("customToken").toString()).value("uid"), user.value("uid"));
}

TEST_F(PhoneSignInRoutesTest, CodeRefusals) {
    const QString phone = QStringLiteral("+919800000002");
    const struct {
        const char* name;
        bool requestFirst;
        qint64 waitSeconds;
        QString suffix; // typed after the code
        QString error;
    } cases[] = {
        {"no code requested",
         false,
         0,
         {},
         QStringLiteral("No code was requested for this number. Request a new one.")},
        {"expired",
         true,
         PhoneCodes::kLifetimeSeconds + 1,
         {},
         QStringLiteral("That code has expired. Request a new one.")},
        {"trailing line break", true, 0, QStringLiteral("\n"),
         QStringLiteral("That code is not right. Check the SMS and try again.")},
    };
    for (const auto& c : cases) {
        const QString code = c.requestFirst ? requestCode(phone) : QStringLiteral("123456");
        server().context().advanceClock(c.waitSeconds);
        const auto reply = login(phone, code + c.suffix);
        EXPECT_EQ(reply.status, 400) << c.name;
        EXPECT_EQ(reply.json.value("error").toString(), c.error) << c.name;
        EXPECT_FALSE(reply.json.contains("customToken")) << c.name;
    }
}

TEST_F(PhoneSignInRoutesTest, FiveWrongGuessesUseTheCodeUp) {
    const QString phone = QStringLiteral("+919800000003");
    const QString code = requestCode(phone);
    const QString wrong =
        code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int attempt = 1; attempt < PhoneCodes::kMaxAttempts; ++attempt)
        EXPECT_EQ(login(phone, wrong).json.value("error").toString(),
                  QStringLiteral("That code is not right. Check the SMS and try again."));
    EXPECT_EQ(login(phone, wrong).json.value("error").toString(),
              QStringLiteral("Too many wrong codes. Request a new one."));
    const auto late = login(phone, code);
    EXPECT_EQ(late.status, 400);
    EXPECT_FALSE(late.json.contains("customToken"));
}

// Guesses are counted per number across codes, and sends are limited per number and per client,
// so a new code brings no new guesses.
TEST_F(PhoneSignInRoutesTest, NewCodesBringNoNewGuesses) {
    const QString phone = QStringLiteral("+919800000004");
    int wrongGuesses = 0;
    bool refused = false;
    for (int round = 0; round < 10 && !refused; ++round) {
        const QString code = requestCode(phone);
        const QString wrong =
            code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        for (int attempt = 0; attempt < PhoneCodes::kMaxAttempts - 1; ++attempt) {
            const auto reply = login(phone, wrong);
            if (reply.status == 429) {
                refused = true;
                break;
            }
            ++wrongGuesses;
        }
        // Keeps within the sends a number has, to show the guesses run out on their own.
        server().context().advanceClock(PhoneCodes::kSendWindowSeconds);
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(wrongGuesses, PhoneCodes::kMaxWrongGuessesPerNumber);
    // Even the right code is refused until the window has passed.
    const QString code = requestCode(phone);
    EXPECT_EQ(login(phone, code).status, 429);
    server().context().advanceClock(PhoneCodes::kGuessWindowSeconds);
    EXPECT_EQ(login(phone, requestCode(phone)).status, 200);

    // Sends: per number, then to all numbers together.
    const QString other = QStringLiteral("+919800000005");
    for (int i = 0; i < PhoneCodes::kMaxSendsPerNumber; ++i)
        requestCode(other);
    EXPECT_EQ(post("/api/phone/send-otp", {{"phone", other}}).status, 429);
    server().context().advanceClock(PhoneCodes::kSendWindowSeconds);
    int sent = 0;
    for (int i = 0; i < PhoneCodes::kMaxSendsOverall + 1; ++i)
        if (post("/api/phone/send-otp",
                 {{"phone", QStringLiteral("+9198100%1").arg(i, 5, 10, QLatin1Char('0'))}})
                .status == 200)
            ++sent;
    EXPECT_EQ(sent, PhoneCodes::kMaxSendsOverall);
}

TEST_F(PhoneSignInRoutesTest, SendOtpRefusesWhatIsNotAMobileNumber) {
    for (const char* phone : {"", "+91", "98765", "+91 98765 4321x", "+1234567890123456"}) {
        const auto reply = post("/api/phone/send-otp", {{"phone", phone}});
        EXPECT_EQ(reply.status, 400) << phone;
        EXPECT_EQ(reply.json.value("success"), QJsonValue(false)) << phone;
        EXPECT_FALSE(reply.json.value("error").toString().isEmpty()) << phone;
    }
    EXPECT_TRUE(standin::identity::Outbox(server().context()).messages().empty());
}

TEST_F(PhoneSignInRoutesTest, FirmKeyIsStoredHashedAndBoundToItsNumber) {
    const QString key = FirmKeys(server().context()).create(QStringLiteral("+91 98111 22233"));
    ASSERT_GE(key.size(), 10);
    EXPECT_FALSE(dataFolderContains(key));

    const QString refused = QStringLiteral("That access key is not valid for this number.");
    const struct {
        const char* name;
        QString phone;
        QString key;
        int status;
    } cases[] = {
        {"wrong key", QStringLiteral("+919811122233"), key + u'x', 401},
        {"key of another number", QStringLiteral("+919811122234"), key, 401},
        {"key with a trailing space", QStringLiteral("+919811122233"), key + u' ', 401},
        {"right key, other spelling of the number", QStringLiteral("+91-98111-22233"), key, 200},
    };
    for (const auto& c : cases) {
        const auto reply = post("/api/reader-auth/dev-token", {{"phone", c.phone}, {"devKey", c.key}});
        EXPECT_EQ(reply.status, c.status) << c.name;
        if (c.status == 200) {
            EXPECT_EQ(exchange(reply.json.value("token").toString()).value("phoneNumber").toString(),
                      QStringLiteral("+919811122233"));
        } else {
            EXPECT_EQ(reply.json.value("error").toString(), refused) << c.name;
        }
    }
}

TEST_F(PhoneSignInRoutesTest, DeveloperRouteIssuesFirmKeys) {
    const auto issued =
        post("/identity/dev/firm-keys", {{"phone", "+919822233344"}, {"key", "chambers-key-01"}});
    ASSERT_EQ(issued.status, 200);
    EXPECT_EQ(issued.json.value("key").toString(), QStringLiteral("chambers-key-01"));
    EXPECT_EQ(post("/api/reader-auth/dev-token", {{"phone", "+919822233344"}, {"devKey", "chambers-key-01"}})
                  .status,
              200);
    EXPECT_EQ(post("/identity/dev/firm-keys", {{"phone", "nope"}}).status, 400);
}

} // namespace
