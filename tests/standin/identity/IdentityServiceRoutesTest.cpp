#include "IdentityFixture.h"
#include "StandinRoutes.h"
#include "WireText.h"
#include "identity/DemoAccount.h"
#include "identity/IdentityStore.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrlQuery>

using standin::identity::IdentityStore;
using standin::identity::Outbox;

namespace {

class IdentityServiceRoutesTest : public IdentityFixture {};

TEST_F(IdentityServiceRoutesTest, CreatedAccountKeepsOnlyASaltedHashOfThePassword) {
    const QString password = QStringLiteral("Tr1cky-Passw0rd");
    const auto reply = createAccount(QStringLiteral("  Asha.Rao@Example.COM "), password);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonObject user = reply.json.value("user").toObject();
    EXPECT_FALSE(user.value("uid").toString().isEmpty());
    EXPECT_EQ(user.value("email").toString(), QStringLiteral("asha.rao@example.com"));
    EXPECT_FALSE(user.value("emailVerified").toBool());
    EXPECT_FALSE(reply.json.value("idToken").toString().isEmpty());
    EXPECT_FALSE(reply.json.value("refreshToken").toString().isEmpty());
    EXPECT_EQ(reply.json.value("expiresIn").toInt(), 3600);

    EXPECT_FALSE(dataFolderContains(password));
    EXPECT_FALSE(dataFolderContains(reply.json.value("refreshToken").toString()));
    IdentityStore store(server().context());
    const auto hash = store.passwordHash(user.value("uid").toString());
    ASSERT_TRUE(hash);
    EXPECT_TRUE(hash->startsWith(QStringLiteral("pbkdf2-sha256$")));

    const auto signedIn =
        post("/identity/sign-in", {{"email", "ASHA.rao@example.com"}, {"password", password}});
    EXPECT_EQ(signedIn.status, 200);
    EXPECT_EQ(signedIn.json.value("user").toObject().value("uid"), user.value("uid"));
}

// "v@example.com\u0000" became a second account beside "v@example.com", and its mails went to an
// address that ends in a NUL; a tab inside a mobile number was taken out silently. Addresses and
// numbers with a control character inside are refused wherever one is taken.
TEST_F(IdentityServiceRoutesTest, AddressesWithControlCharactersAreRefused) {
    ASSERT_EQ(createAccount(QStringLiteral("v@example.com"), QStringLiteral("right-secret")).status, 200);
    const QString nul = QStringLiteral("v@example.com") + QChar(0);
    const QString tabbed = QStringLiteral("+91 98222\t33344");
    const struct {
        const char* name;
        std::string path;
        QJsonObject body;
        int status;
    } cases[] = {
        {"a sign-up with a NUL", "/identity/accounts", {{"email", nul}, {"password", "other-secret"}}, 400},
        {"a sign-up with another control",
         "/identity/accounts",
         {{"email", QStringLiteral("v@exa\u0001mple.com")}, {"password", "other-secret"}},
         400},
        {"a sign-in", "/identity/sign-in", {{"email", nul}, {"password", "other-secret"}}, 400},
        {"a reset mail", "/identity/password-reset", {{"email", nul}}, 400},
        {"a code by SMS", "/api/phone/send-otp", {{"phone", tabbed}}, 400},
        {"a sign-in by code", "/api/phone/login-with-otp", {{"phone", tabbed}, {"otp", "123456"}}, 400},
        {"a firm key", "/identity/dev/firm-keys", {{"phone", tabbed}, {"key", "k-0123456"}}, 400},
        {"a sign-in by firm key",
         "/api/reader-auth/dev-token",
         {{"phone", tabbed}, {"devKey", "k-0123456"}},
         401},
    };
    for (const auto& c : cases) {
        const auto reply = post(c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
        EXPECT_FALSE(reply.json.value("error").toString().isEmpty()) << c.name;
    }
    IdentityStore store(server().context());
    EXPECT_FALSE(store.userByEmail(nul));
    EXPECT_TRUE(store.userByEmail(QStringLiteral("v@example.com")));
    for (const auto& message : Outbox(server().context()).messages())
        EXPECT_FALSE(standin::wire::holdsControlCharacter(message.recipient))
            << message.recipient.toStdString();
    // The same address and number without them are served.
    EXPECT_EQ(post("/identity/sign-in", {{"email", " v@example.com "}, {"password", "right-secret"}}).status,
              200);
    EXPECT_EQ(post("/api/phone/send-otp", {{"phone", "+91 98222 33344"}}).status, 200);
}

TEST_F(IdentityServiceRoutesTest, AccountRefusalsCarryAReason) {
    ASSERT_EQ(createAccount(QStringLiteral("taken@example.com"), QStringLiteral("secret-1")).status, 200);
    const QString wrongCredentials = QStringLiteral("The email address or password is incorrect.");
    const struct {
        const char* name;
        std::string path;
        QJsonObject body;
        QString error; // empty: any text
    } cases[] = {
        {"bad address", "/identity/accounts", {{"email", "not-an-address"}, {"password", "secret-1"}}, {}},
        {"short password", "/identity/accounts", {{"email", "new@example.com"}, {"password", "1234567"}}, {}},
        {"address taken",
         "/identity/accounts",
         {{"email", "Taken@example.com"}, {"password", "secret-1"}},
         {}},
        {"wrong password",
         "/identity/sign-in",
         {{"email", "taken@example.com"}, {"password", "secret-2"}},
         wrongCredentials},
        {"unknown address",
         "/identity/sign-in",
         {{"email", "nobody@example.com"}, {"password", "secret-1"}},
         wrongCredentials},
        {"no password", "/identity/sign-in", {{"email", "taken@example.com"}}, wrongCredentials},
        {"forged custom token", "/identity/sign-in/custom-token", {{"token", "made-up"}}, {}},
    };
    for (const auto& c : cases) {
        const auto reply = post(c.path, c.body);
        EXPECT_EQ(reply.status, 400) << c.name;
        const QString error = reply.json.value("error").toString();
        EXPECT_FALSE(error.isEmpty()) << c.name;
        if (!c.error.isEmpty()) {
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

TEST_F(IdentityServiceRoutesTest, BackendRoutesRefuseUnverifiedPasswordAccountsUntilTheLinkIsOpened) {
    const auto account = createAccount(QStringLiteral("new@example.com"), QStringLiteral("secret-1"));
    const QString idToken = account.json.value("idToken").toString();
    const auto refused = get("/api/whoami", idToken);
    EXPECT_EQ(refused.status, 403);
    EXPECT_FALSE(refused.json.value("error").toString().isEmpty());

    // The account's own record stays reachable, so that it can ask for the mail.
    ASSERT_EQ(post("/identity/user/send-verification", {}, idToken).status, 200);
    const auto mail = lastMessageTo(QStringLiteral("new@example.com"));
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->link.startsWith(server().origin() + QStringLiteral("/identity/verify?code=")));
    EXPECT_TRUE(mail->body.contains(mail->link));

    EXPECT_EQ(get(pathOf(mail->link)).status, 200);
    // The token issued before verification now passes: the check reads the account's record.
    EXPECT_EQ(get("/api/whoami", idToken).status, 200);
    EXPECT_TRUE(get("/identity/user", idToken).json.value("user").toObject().value("emailVerified").toBool());
    EXPECT_EQ(get(pathOf(mail->link)).status, 400) << "a link works once";
}

TEST_F(IdentityServiceRoutesTest, TokensWithoutAnAccountRecordAreJudgedByTheirClaims) {
    const struct {
        const char* provider;
        bool verified;
        int status;
    } cases[] = {
        {"password", false, 403},
        {"password", true, 200},
        {"custom", false, 200},
    };
    for (const auto& c : cases) {
        const QString bearer =
            server().issueToken(QStringLiteral("someone"), QString::fromLatin1(c.provider), c.verified);
        EXPECT_EQ(get("/api/whoami", bearer).status, c.status) << c.provider << ' ' << c.verified;
    }
}

TEST_F(IdentityServiceRoutesTest, RefreshGivesNewIdTokensUntilSignOutRevokesTheSession) {
    const auto account = createAccount(QStringLiteral("a@example.com"), QStringLiteral("secret-1"));
    const QString refreshToken = account.json.value("refreshToken").toString();
    server().context().advanceClock(2 * 3600);
    EXPECT_EQ(get("/identity/user", account.json.value("idToken").toString()).status, 401)
        << "the ID token expired";

    const auto refreshed = post("/identity/token", {{"refreshToken", refreshToken}});
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(get("/identity/user", refreshed.json.value("idToken").toString()).status, 200);

    EXPECT_EQ(post("/identity/sign-out", {{"refreshToken", refreshToken}}).status, 200);
    const auto afterSignOut = post("/identity/token", {{"refreshToken", refreshToken}});
    EXPECT_EQ(afterSignOut.status, 401);
    EXPECT_FALSE(afterSignOut.json.value("error").toString().isEmpty());
}

TEST_F(IdentityServiceRoutesTest, ResetLinkSetsANewPasswordAndEndsEverySession) {
    const auto account = createAccount(QStringLiteral("r@example.com"), QStringLiteral("old-secret"));
    ASSERT_EQ(post("/identity/password-reset", {{"email", "R@example.com"}}).status, 200);
    const auto mail = lastMessageTo(QStringLiteral("r@example.com"));
    ASSERT_TRUE(mail);
    const QString code = QUrlQuery(QUrl(mail->link)).queryItemValue(QStringLiteral("code"));

    const auto page = get(pathOf(mail->link));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains(QStringLiteral("name=\"password\" minlength=\"8\"")));
    // Seven characters: registration refuses them, and so does a reset.
    EXPECT_EQ(postForm("/identity/reset", {{"code", code.toStdString()}, {"password", "1234567"}}).status,
              400)
        << "too short";

    EXPECT_EQ(postForm("/identity/reset", {{"code", code.toStdString()}, {"password", "new-secret"}}).status,
              200);
    EXPECT_EQ(post("/identity/token", {{"refreshToken", account.json.value("refreshToken")}}).status, 401);
    EXPECT_EQ(post("/identity/sign-in", {{"email", "r@example.com"}, {"password", "old-secret"}}).status,
              400);
    EXPECT_EQ(post("/identity/sign-in", {{"email", "r@example.com"}, {"password", "new-secret"}}).status,
              200);
    EXPECT_EQ(
        postForm("/identity/reset", {{"code", code.toStdString()}, {"password", "third-secret"}}).status, 400)
        << "a link works once";
}

// A reset with the newest link closes every earlier link and every ID token issued before it.
TEST_F(IdentityServiceRoutesTest, ResetClosesEarlierLinksAndTokens) {
    const auto account = createAccount(QStringLiteral("doors@example.com"), QStringLiteral("old-secret"));
    const QString oldToken = account.json.value("idToken").toString();
    const QString user = account.json.value("user").toObject().value("uid").toString();
    // A verified account, so that the backend routes admit it.
    server().context().db().execute("UPDATE identity_users SET email_verified = 1 WHERE id = ?1", {user});
    ASSERT_EQ(get("/api/whoami", oldToken).status, 200);
    ASSERT_EQ(get("/identity/user", oldToken).status, 200);

    QStringList links;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(post("/identity/password-reset", {{"email", "doors@example.com"}}).status, 200);
        links << lastMessageTo(QStringLiteral("doors@example.com"))->link;
    }
    auto codeOf = [](const QString& link) {
        return QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("code")).toStdString();
    };
    ASSERT_EQ(
        postForm("/identity/reset", {{"code", codeOf(links.last())}, {"password", "new-secret"}}).status,
        200);

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(get(pathOf(links[i])).status, 400) << "link " << i;
        EXPECT_EQ(
            postForm("/identity/reset", {{"code", codeOf(links[i])}, {"password", "thief-secret"}}).status,
            400)
            << "link " << i;
    }
    EXPECT_EQ(get("/api/whoami", oldToken).status, 401);
    EXPECT_EQ(get("/identity/user", oldToken).status, 401);
    const auto signedIn =
        post("/identity/sign-in", {{"email", "doors@example.com"}, {"password", "new-secret"}});
    ASSERT_EQ(signedIn.status, 200);
    EXPECT_EQ(get("/api/whoami", signedIn.json.value("idToken").toString()).status, 200);
    EXPECT_EQ(get("/identity/user", signedIn.json.value("idToken").toString()).status, 200);
}

TEST_F(IdentityServiceRoutesTest, ResetPageEscapesItsCodeAndLinksExpire) {
    const auto page = get("/identity/reset?code=%22%3E%3Cscript%3E");
    EXPECT_EQ(page.status, 400);
    EXPECT_FALSE(page.body.contains(QStringLiteral("<script>")));

    createAccount(QStringLiteral("late@example.com"), QStringLiteral("secret-1"));
    ASSERT_EQ(post("/identity/password-reset", {{"email", "late@example.com"}}).status, 200);
    const auto mail = lastMessageTo(QStringLiteral("late@example.com"));
    ASSERT_TRUE(mail);
    server().context().advanceClock(IdentityStore::kResetCodeSeconds + 1);
    EXPECT_EQ(get(pathOf(mail->link)).status, 400);
}

// A lone surrogate in a display name would be kept as "?": such a name is refused.
TEST_F(IdentityServiceRoutesTest, ADisplayNameThatIsNotValidUnicodeIsRefused) {
    const auto created = createAccount(QStringLiteral("name@example.com"), QStringLiteral("secret-123"));
    ASSERT_EQ(created.status, 200);
    const QString token = created.json.value("idToken").toString();
    const auto refused = post("/identity/user/display-name",
                              {{"displayName", QStringLiteral("Asha ") + QChar(0xD800)}}, token);
    EXPECT_EQ(refused.status, 400) << refused.body.toStdString();
    const auto user = IdentityStore(server().context()).userByEmail(QStringLiteral("name@example.com"));
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->displayName);
}

TEST_F(IdentityServiceRoutesTest, DisplayNameIsSetAndClearedThroughTheBearer) {
    const auto account = createAccount(QStringLiteral("n@example.com"), QStringLiteral("secret-1"));
    const QString idToken = account.json.value("idToken").toString();
    EXPECT_EQ(post("/identity/user/display-name", {{"displayName", "Asha"}}).status, 401);
    const auto named = post("/identity/user/display-name", {{"displayName", "Asha Rao"}}, idToken);
    ASSERT_EQ(named.status, 200);
    EXPECT_EQ(named.json.value("user").toObject().value("displayName").toString(),
              QStringLiteral("Asha Rao"));
    const auto cleared = post("/identity/user/display-name", {{"displayName", ""}}, idToken);
    EXPECT_FALSE(cleared.json.value("user").toObject().contains("displayName"));
}

TEST_F(IdentityServiceRoutesTest, OutboxIsServedAndWrittenToTheDataFolder) {
    const auto account = createAccount(QStringLiteral("o@example.com"), QStringLiteral("secret-1"));
    post("/identity/user/send-verification", {}, account.json.value("idToken").toString());
    const auto listed = get("/identity/dev/outbox?to=o%40example.com");
    ASSERT_EQ(listed.status, 200);
    const QJsonArray messages = listed.json.value("messages").toArray();
    ASSERT_EQ(messages.size(), 1);
    const QString link = messages[0].toObject().value("link").toString();
    EXPECT_TRUE(link.contains(QStringLiteral("/identity/verify?code=")));

    QFile file(Outbox(server().context()).filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(link.toUtf8()));
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

TEST_F(IdentityServiceRoutesTest, FailingDeliveryIsReportedAndSendsNothing) {
    const auto account = createAccount(QStringLiteral("f@example.com"), QStringLiteral("secret-1"));
    Outbox(server().context()).setDeliveryFailing(true);
    const auto verification =
        post("/identity/user/send-verification", {}, account.json.value("idToken").toString());
    EXPECT_EQ(verification.status, 503);
    EXPECT_FALSE(verification.json.value("error").toString().isEmpty());
    EXPECT_EQ(post("/identity/password-reset", {{"email", "f@example.com"}}).status, 503);
    EXPECT_TRUE(Outbox(server().context()).messages().empty());
}

TEST_F(IdentityServiceRoutesTest, CustomTokensAreSingleUseAndShortLived) {
    IdentityStore store(server().context());
    const auto user = store.findOrCreatePhoneUser(QStringLiteral("+919800000001"));
    const QString token = store.issueCustomToken(user.id);
    const auto signedIn = post("/identity/sign-in/custom-token", {{"token", token}});
    ASSERT_EQ(signedIn.status, 200);
    EXPECT_EQ(signedIn.json.value("user").toObject().value("phoneNumber").toString(),
              QStringLiteral("+919800000001"));
    EXPECT_EQ(get("/api/whoami", signedIn.json.value("idToken").toString()).status, 200);
    EXPECT_EQ(post("/identity/sign-in/custom-token", {{"token", token}}).status, 400);

    const QString late = store.issueCustomToken(user.id);
    server().context().advanceClock(IdentityStore::kCustomTokenSeconds + 1);
    EXPECT_EQ(post("/identity/sign-in/custom-token", {{"token", late}}).status, 400);
}

TEST_F(IdentityServiceRoutesTest, DemoAccountIsSeededOnceVerifiedWithItsPasswordOnFile) {
    const QString first = standin::seedDemoAccount(server().context());
    const QString second = standin::seedDemoAccount(server().context());
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first, second);

    QFile file(
        QDir(server().context().options().dataDir).filePath(standin::identity::DemoAccount::kFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    const QString text = QString::fromUtf8(file.readAll());
    const auto match = QRegularExpression(QStringLiteral("password: (\\S+)")).match(text);
    ASSERT_TRUE(match.hasMatch());
    const auto signedIn = post("/identity/sign-in", {{"email", standin::identity::DemoAccount::kEmail},
                                                     {"password", match.captured(1)}});
    ASSERT_EQ(signedIn.status, 200);
    EXPECT_EQ(signedIn.json.value("user").toObject().value("uid").toString(), first);
    EXPECT_EQ(get("/api/whoami", signedIn.json.value("idToken").toString()).status, 200) << "verified";
}

// Asking for a reset link answers alike for an address with an account and one without, so the
// route cannot be used to find out who has an account; only the account's owner gets mail.
TEST_F(IdentityServiceRoutesTest, PasswordResetAnswersAlikeWhetherOrNotTheAddressHasAnAccount) {
    createAccount(QStringLiteral("known@example.com"), QStringLiteral("secret-1"));
    const auto known = post("/identity/password-reset", {{"email", "known@example.com"}});
    const auto unknown = post("/identity/password-reset", {{"email", "nobody@example.com"}});
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(unknown.status, known.status);
    EXPECT_EQ(unknown.body, known.body);
    EXPECT_TRUE(lastMessageTo(QStringLiteral("known@example.com")));
    EXPECT_FALSE(lastMessageTo(QStringLiteral("nobody@example.com")));
}

} // namespace
