#include "AuthControllerFixture.h"
#include "identity/FirmKeys.h"
#include "identity/PhoneCodes.h"

#include <thread>

namespace {

using State = AuthController::State;
const QString kTyped = QStringLiteral("+91 98000 00020"); // as the form passes it on
const QString kNormalized = QStringLiteral("+919800000020");

class AuthControllerPhoneTest : public AuthControllerFixture {
protected:
    QString lastCode() {
        const auto sms = lastMessageTo(kNormalized);
        return sms ? sms->code : QString();
    }
};

TEST_F(AuthControllerPhoneTest, SendCodeOpensTheCodeFieldAndSaysWhereItWent) {
    AuthController& controller = startedController();
    controller.setStatusMessage(QStringLiteral("earlier"));
    await(controller.sendCode(kTyped));
    EXPECT_EQ(controller.statusMessage(), QStringLiteral("Code sent to +91 98000 00020"));
    EXPECT_TRUE(controller.awaitingCode());
    EXPECT_EQ(controller.pendingPhone(), kTyped);
    const auto sent = requestsTo(QStringLiteral("/api/phone/send-otp"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"phone", kTyped}}));
    EXPECT_EQ(sent[0].header(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
    EXPECT_FALSE(sent[0].hasHeader(QStringLiteral("Authorization")));
}

TEST_F(AuthControllerPhoneTest, SendCodeFailuresStillOpenTheCodeField) {
    const struct {
        const char* name;
        QString phone;
        bool deliveryFails;
        bool unreachable;
        QString message;
    } cases[] = {
        {"not a number", QStringLiteral("12345"), false, false,
         QStringLiteral("Enter a mobile number with its country code, such as +91 98765 43210.")},
        {"SMS not delivered", kTyped, true, false,
         QStringLiteral("The SMS could not be sent. Try again later.")},
        {"backend unreachable", kTyped, false, true,
         QStringLiteral("Couldn't send SMS — a test number can still enter its code.")},
    };
    for (const auto& c : cases) {
        standin::identity::Outbox(server().context()).setDeliveryFailing(c.deliveryFails);
        AuthController& controller = c.unreachable ? makeController(closedOrigin()) : makeController();
        await(controller.sendCode(c.phone));
        EXPECT_EQ(controller.statusMessage(), c.message) << c.name;
        EXPECT_TRUE(controller.awaitingCode()) << c.name;
        EXPECT_EQ(controller.pendingPhone(), c.phone) << c.name;
    }
}

TEST_F(AuthControllerPhoneTest, WrongOrExpiredCodesLeaveTheFlowWhereItWas) {
    AuthController& controller = startedController();
    await(controller.sendCode(kTyped));
    const QString code = lastCode();
    const QString wrong =
        code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");

    await(controller.verifyCode(wrong));
    EXPECT_EQ(controller.statusMessage(),
              QStringLiteral("That code is not right. Check the SMS and try again."));
    EXPECT_TRUE(controller.awaitingCode());
    EXPECT_EQ(controller.pendingPhone(), kTyped);

    await(controller.verifyCode(code + u'\n'));
    EXPECT_EQ(controller.statusMessage(),
              QStringLiteral("That code is not right. Check the SMS and try again."))
        << "a line break is not trimmed";

    server().context().advanceClock(standin::identity::PhoneCodes::kLifetimeSeconds + 1);
    await(controller.verifyCode(code));
    EXPECT_EQ(controller.statusMessage(), QStringLiteral("That code has expired. Request a new one."));
    EXPECT_EQ(controller.state(), State::signedOut);
    EXPECT_FALSE(setting(AuthController::kAuthMethodKey).isValid()) << "written only once a token arrived";
}

TEST_F(AuthControllerPhoneTest, RightCodeWithSurroundingSpacesSignsIn) {
    AuthController& controller = startedController();
    settings->setValue(AuthController::kAuthMethodKey, QStringLiteral("email"));
    await(controller.sendCode(kTyped));
    await(controller.verifyCode(QStringLiteral(" \t") + lastCode() + QStringLiteral("  ")));

    EXPECT_EQ(controller.statusMessage(), std::nullopt);
    EXPECT_FALSE(controller.awaitingCode());
    EXPECT_EQ(controller.pendingPhone(), std::nullopt);
    EXPECT_EQ(controller.phoneNumber(), kTyped);
    EXPECT_EQ(setting(AuthController::kSignedInPhoneKey).toString(), kTyped);
    EXPECT_EQ(setting(AuthController::kAuthMethodKey).toString(), QStringLiteral("phone"));
    const auto login = requestsTo(QStringLiteral("/api/phone/login-with-otp"));
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(bodyOf(login[0]), (QJsonObject{{"phone", kTyped}, {"otp", lastCode()}}));
    EXPECT_FALSE(login[0].hasHeader(QStringLiteral("Authorization")));

    ASSERT_TRUE(waitForState(controller, State::signedIn));
    EXPECT_EQ(controller.phoneNumber(), kNormalized) << "the account's own number once it reports one";
    EXPECT_TRUE(await(controller.idToken()));
}

TEST_F(AuthControllerPhoneTest, VerifyingBeforeAnyCodeWasRequestedSendsNothing) {
    AuthController& controller = startedController();
    await(controller.verifyCode(QStringLiteral("123456")));
    EXPECT_EQ(controller.statusMessage(), QStringLiteral("Request a code first."));
    EXPECT_TRUE(requestsTo(QStringLiteral("/api/phone/login-with-otp")).empty());
}

TEST_F(AuthControllerPhoneTest, AFailedCustomTokenSignInShowsTheClientsReason) {
    service = makeService(closedOrigin());
    AuthController& controller = startedController();
    await(controller.sendCode(kTyped));
    await(controller.verifyCode(lastCode()));
    ASSERT_TRUE(controller.statusMessage());
    EXPECT_TRUE(controller.statusMessage()->startsWith(QStringLiteral("Couldn't reach the sign-in service")));
    EXPECT_EQ(setting(AuthController::kAuthMethodKey).toString(), QStringLiteral("phone"));
    EXPECT_TRUE(controller.awaitingCode());
    EXPECT_EQ(controller.pendingPhone(), kTyped);
}

TEST_F(AuthControllerPhoneTest, FirmKeySignIn) {
    const QString key = standin::identity::FirmKeys(server().context()).create(kNormalized);
    AuthController& controller = startedController();
    controller.setAwaitingCode(true);

    await(controller.signInWithFirmKey(kTyped, key + u'x'));
    EXPECT_EQ(controller.statusMessage(), QStringLiteral("That access key is not valid for this number."));
    EXPECT_FALSE(setting(AuthController::kAuthMethodKey).isValid());

    await(controller.signInWithFirmKey(kTyped, key));
    EXPECT_EQ(controller.statusMessage(), std::nullopt);
    EXPECT_EQ(controller.phoneNumber(), kTyped);
    EXPECT_EQ(setting(AuthController::kSignedInPhoneKey).toString(), kTyped);
    EXPECT_EQ(setting(AuthController::kAuthMethodKey).toString(), QStringLiteral("phone"));
    EXPECT_TRUE(controller.awaitingCode()) << "the firm-key sign-in leaves the code flow alone";
    const auto sent = requestsTo(QStringLiteral("/api/reader-auth/dev-token"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(bodyOf(sent[1]), (QJsonObject{{"phone", kTyped}, {"devKey", key}}));
    EXPECT_TRUE(waitForState(controller, State::signedIn));
}

// A backend that answers every POST with one fixed reply, for reply shapes the stand-in never sends.
class FixedReplyBackend {
public:
    FixedReplyBackend(int status, std::string body) {
        // One request per connection, so that stopping never waits for an idle keep-alive.
        m_server.set_keep_alive_max_count(1);
        m_server.Post(".*", [status, body](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~FixedReplyBackend() {
        m_server.stop();
        m_thread.join();
    }
    QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(AuthControllerPhoneTest, ReplyShapesTheStandInNeverSends) {
    enum class Op { send, verify, firm };
    const struct {
        const char* name;
        Op op;
        int status;
        std::string body;
        QString message;
    } cases[] = {
        {"send: 500 with an error", Op::send, 500, R"({"error":"Gateway down"})",
         QStringLiteral("Gateway down")},
        {"send: success false", Op::send, 200, R"({"success":false})",
         QStringLiteral("Couldn't send the code.")},
        {"send: not JSON", Op::send, 200, "<html>", QStringLiteral("Couldn't send the code.")},
        {"send: success as text", Op::send, 200, R"({"success":"true"})",
         QStringLiteral("Couldn't send the code.")},
        {"verify: nothing", Op::verify, 200, "{}", QStringLiteral("Sign-in failed.")},
        {"verify: token not text", Op::verify, 200, R"({"customToken":5,"error":"Odd"})",
         QStringLiteral("Odd")},
        {"firm: 401 with a token", Op::firm, 401, R"({"token":"t"})",
         QStringLiteral("That key didn't work — check with your firm.")},
        {"firm: 200, token not text", Op::firm, 200, R"({"token":7,"error":"No key"})",
         QStringLiteral("No key")},
        {"firm: 200, array", Op::firm, 200, R"(["token"])",
         QStringLiteral("That key didn't work — check with your firm.")},
    };
    for (const auto& c : cases) {
        FixedReplyBackend backend(c.status, c.body);
        AuthController& controller = makeController(backend.origin());
        server().clearRequests();
        switch (c.op) {
        case Op::send:
            await(controller.sendCode(kTyped));
            EXPECT_TRUE(controller.awaitingCode()) << c.name;
            break;
        case Op::verify:
            controller.setPendingPhone(kTyped);
            await(controller.verifyCode(QStringLiteral("123456")));
            break;
        case Op::firm:
            await(controller.signInWithFirmKey(kTyped, QStringLiteral("chambers-key")));
            break;
        }
        EXPECT_EQ(controller.statusMessage(), c.message) << c.name;
        EXPECT_TRUE(requestsTo(QStringLiteral("/identity/sign-in/custom-token")).empty()) << c.name;
        EXPECT_FALSE(setting(AuthController::kAuthMethodKey).isValid()) << c.name;
    }
}

TEST_F(AuthControllerPhoneTest, FirmKeyIsKeptInTheSecretStoreNeverInSettings) {
    AuthController& first = makeController();
    EXPECT_EQ(await(first.storedFirmKey()), QString());
    first.storeFirmKey(QStringLiteral("chambers-key-42 "));
    EXPECT_EQ(await(first.storedFirmKey()), QStringLiteral("chambers-key-42 "));

    AuthController& afterRestart = makeController();
    EXPECT_EQ(await(afterRestart.storedFirmKey()), QStringLiteral("chambers-key-42 "));
    for (const QString& key : settings->allKeys())
        EXPECT_FALSE(settings->value(key).toString().contains(QStringLiteral("chambers-key-42")))
            << key.toStdString();
    EXPECT_FALSE(settings->contains(QStringLiteral("readerDevKey")));

    afterRestart.storeFirmKey(QString());
    EXPECT_TRUE(
        waitUntil([&] { return !secrets->contains(QString::fromLatin1(AuthController::kFirmKeySecret)); }));
}

TEST_F(AuthControllerPhoneTest, WithoutAKeyringTheFirmKeyLastsForTheProcessOnly) {
    auto noKeyring = std::make_shared<KeyringlessSecretStore>();
    AuthController first(*service, noKeyring, baseUrl(), settings.get());
    first.storeFirmKey(QStringLiteral("chambers-key-43"));
    EXPECT_EQ(await(first.storedFirmKey()), QStringLiteral("chambers-key-43"));
    AuthController next(*service, noKeyring, baseUrl(), settings.get());
    EXPECT_EQ(await(next.storedFirmKey()), QString());
}

} // namespace
