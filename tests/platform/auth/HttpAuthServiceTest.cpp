#include "AuthServiceFixture.h"
#include "FaultRule.h"
#include "identity/IdentityStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

const QString kPassword = QStringLiteral("s3cret-pass");

class HttpAuthServiceTest : public AuthServiceFixture {};

TEST_F(HttpAuthServiceTest, ListenerHearsTheUserAfterRegistrationAndAtEveryChange) {
    auto service = makeService();
    ListenerLog log;
    QObject context;
    service->addStateListener(&context, log.listener());
    EXPECT_TRUE(log.calls.empty()) << "never called from inside the registration";
    ASSERT_TRUE(waitUntil([&] { return log.calls.size() == 1; }));
    EXPECT_EQ(log.calls[0], std::nullopt);

    const auto created = await(service->createUser(QStringLiteral("a@example.com"), kPassword));
    ASSERT_TRUE(created) << created.error().description.toStdString();
    EXPECT_EQ(created->email, QStringLiteral("a@example.com"));
    EXPECT_FALSE(created->emailVerified);
    EXPECT_EQ(service->currentUser(), *created);
    ASSERT_TRUE(waitUntil([&] { return log.calls.size() == 2; }));
    EXPECT_EQ(log.calls[1], *created);

    await(service->signOut());
    ASSERT_TRUE(waitUntil([&] { return log.calls.size() == 3; }));
    EXPECT_EQ(log.calls[2], std::nullopt);

    // A listener whose context is gone hears nothing more.
    ListenerLog gone;
    {
        QObject shortLived;
        service->addStateListener(&shortLived, gone.listener());
    }
    await(service->signIn(QStringLiteral("a@example.com"), kPassword));
    ASSERT_TRUE(waitUntil([&] { return log.calls.size() == 4; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(gone.calls.empty());
}

TEST_F(HttpAuthServiceTest, SessionSurvivesARestartOfTheClientWhileTheStoreKeepsIt) {
    auto store = std::make_shared<MemorySecretStore>();
    AuthUser user;
    QString firstIdToken;
    {
        auto first = makeService(store);
        const auto created = await(first->createUser(QStringLiteral("keep@example.com"), kPassword));
        ASSERT_TRUE(created);
        user = *created;
        firstIdToken = *await(first->idToken(user.uid, false));
    }
    const auto blob = await(store->read(QString::fromLatin1(HttpAuthService::kSessionKey)));
    ASSERT_TRUE(blob && blob->has_value());
    EXPECT_FALSE(blob->value().contains(kPassword));
    EXPECT_FALSE(blob->value().contains(firstIdToken)) << "ID tokens live in memory only";
    const QString refreshToken = QJsonDocument::fromJson(blob->value().toUtf8())
                                     .object()
                                     .value(QStringLiteral("refreshToken"))
                                     .toString();

    auto second = makeService(store);
    ListenerLog log;
    QObject context;
    second->addStateListener(&context, log.listener());
    ASSERT_TRUE(waitUntil([&] { return !log.calls.empty(); }));
    EXPECT_EQ(log.calls[0], user);
    const auto token = await(second->idToken(user.uid, false));
    ASSERT_TRUE(token);
    EXPECT_EQ(requestsTo(QStringLiteral("/identity/token")), 1)
        << "the restored session fetched a fresh ID token";

    const auto signedOut = await(second->signOut());
    EXPECT_TRUE(signedOut);
    EXPECT_FALSE(store->contains(QString::fromLatin1(HttpAuthService::kSessionKey)));
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/identity/sign-out")) == 1; }));
    auto third = makeService(store);
    await(third->waitUntilRestored());
    EXPECT_EQ(third->currentUser(), std::nullopt);
    // The request log records a request before its handler runs: wait for the revocation itself.
    EXPECT_TRUE(waitUntil([&] {
        return !standin::identity::IdentityStore(server().context()).refreshSession(refreshToken);
    })) << "sign-out revoked the session at the service";
}

TEST_F(HttpAuthServiceTest, SignOutDropsTheUserAndTokensEvenWhenTheStoredSessionStays) {
    auto store = std::make_shared<FailingSecretStore>();
    auto service = makeService(store);
    const auto user = await(service->createUser(QStringLiteral("stuck@example.com"), kPassword));
    ASSERT_TRUE(user);

    const auto signedOut = await(service->signOut());
    ASSERT_FALSE(signedOut);
    EXPECT_EQ(signedOut.error().kind, AuthError::Kind::Storage);
    EXPECT_EQ(service->currentUser(), std::nullopt);
    const auto token = await(service->idToken(user->uid, false));
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().kind, AuthError::Kind::NotSignedIn);
}

// Without a keyring every write and removal of the session fails with a text made at run time;
// the results of those failures once freed such a text twice, and the heap broke within a few
// cycles.
TEST_F(HttpAuthServiceTest, SignInAndOutWithoutAKeyringManyTimesKeepsTheHeapSound) {
    auto store = std::make_shared<FailingSecretStore>();
    store->failWrites = true;
    auto service = makeService(store);
    ASSERT_TRUE(await(service->createUser(QStringLiteral("cycle@example.com"), kPassword)));
    for (int cycle = 0; cycle < 100; ++cycle) {
        const auto signedOut = await(service->signOut());
        ASSERT_FALSE(signedOut) << "cycle " << cycle;
        EXPECT_TRUE(signedOut.error().description.startsWith(QStringLiteral("No keyring")));
        EXPECT_EQ(service->currentUser(), std::nullopt);
        const auto user = await(service->signIn(QStringLiteral("cycle@example.com"), kPassword));
        ASSERT_TRUE(user) << "cycle " << cycle;
    }
    EXPECT_TRUE(service->currentUser().has_value());
}

TEST_F(HttpAuthServiceTest, ATokenFetchedAcrossASignOutIsNeverHandedOut) {
    auto service = makeService();
    const auto first = await(service->createUser(QStringLiteral("first@example.com"), kPassword));
    ASSERT_TRUE(first);

    auto pending = service->idToken(first->uid, true); // waits for the service
    service->signOut();
    const auto token = await(std::move(pending));
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().kind, AuthError::Kind::NotSignedIn);

    // Nor when another account signed in meanwhile.
    await(service->signIn(QStringLiteral("first@example.com"), kPassword));
    auto stale = service->idToken(first->uid, true);
    service->signOut();
    ASSERT_TRUE(await(service->createUser(QStringLiteral("second@example.com"), kPassword)));
    EXPECT_FALSE(await(std::move(stale)));
}

TEST_F(HttpAuthServiceTest, IdTokenIsCachedUntilItNearlyExpires) {
    QDateTime now = QDateTime::currentDateTimeUtc();
    auto service = makeService(std::make_shared<MemorySecretStore>(), [&now] { return now; });
    const auto user = await(service->createUser(QStringLiteral("cache@example.com"), kPassword));
    ASSERT_TRUE(user);

    EXPECT_TRUE(await(service->idToken(user->uid, false)));
    EXPECT_EQ(requestsTo(QStringLiteral("/identity/token")), 0);
    now = now.addSecs(3600 - HttpAuthService::kRefreshMarginSeconds - 5);
    EXPECT_TRUE(await(service->idToken(user->uid, false)));
    EXPECT_EQ(requestsTo(QStringLiteral("/identity/token")), 0);
    now = now.addSecs(10);
    EXPECT_TRUE(await(service->idToken(user->uid, false)));
    EXPECT_EQ(requestsTo(QStringLiteral("/identity/token")), 1);
    EXPECT_TRUE(await(service->idToken(user->uid, true)));
    EXPECT_EQ(requestsTo(QStringLiteral("/identity/token")), 2);
}

TEST_F(HttpAuthServiceTest, ASessionEndedAtTheServiceSignsTheUserOut) {
    auto store = std::make_shared<MemorySecretStore>();
    auto service = makeService(store);
    ListenerLog log;
    QObject context;
    service->addStateListener(&context, log.listener());
    const auto user = await(service->createUser(QStringLiteral("revoked@example.com"), kPassword));
    ASSERT_TRUE(user);
    standin::identity::IdentityStore(server().context()).revokeSessions(user->uid);

    const auto token = await(service->idToken(user->uid, true));
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().kind, AuthError::Kind::SessionEnded);
    EXPECT_EQ(service->currentUser(), std::nullopt);
    EXPECT_FALSE(store->contains(QString::fromLatin1(HttpAuthService::kSessionKey)));
    ASSERT_TRUE(waitUntil([&] { return log.calls.size() == 3; }));
    EXPECT_EQ(log.calls.back(), std::nullopt);
}

TEST_F(HttpAuthServiceTest, ReloadSeesTheVerifiedAddressAndProfileChangesAreKept) {
    auto store = std::make_shared<MemorySecretStore>();
    auto service = makeService(store);
    const auto user = await(service->createUser(QStringLiteral("v@example.com"), kPassword));
    ASSERT_TRUE(user);
    ASSERT_TRUE(await(service->sendEmailVerification(user->uid)));
    ASSERT_EQ(openLastLink(QStringLiteral("v@example.com")), 200);
    EXPECT_FALSE(service->currentUser()->emailVerified) << "known only after a reload";

    const auto reloaded = await(service->reload(user->uid));
    ASSERT_TRUE(reloaded);
    EXPECT_TRUE(reloaded->emailVerified);
    EXPECT_TRUE(service->currentUser()->emailVerified);

    const auto named = await(service->updateDisplayName(user->uid, QStringLiteral("Veena")));
    ASSERT_TRUE(named) << named.error().description.toStdString();
    EXPECT_EQ(named->displayName, QStringLiteral("Veena"));
    auto restarted = makeService(store);
    await(restarted->waitUntilRestored());
    ASSERT_TRUE(restarted->currentUser());
    EXPECT_EQ(restarted->currentUser()->displayName, QStringLiteral("Veena"));
    EXPECT_TRUE(restarted->currentUser()->emailVerified);
}

TEST_F(HttpAuthServiceTest, OperationsOnAUserWhoIsNotSignedInFail) {
    auto service = makeService();
    const auto user = await(service->createUser(QStringLiteral("x@example.com"), kPassword));
    ASSERT_TRUE(user);
    await(service->signOut());
    EXPECT_EQ(await(service->reload(user->uid)).error().kind, AuthError::Kind::NotSignedIn);
    EXPECT_EQ(await(service->sendEmailVerification(user->uid)).error().kind, AuthError::Kind::NotSignedIn);
    EXPECT_EQ(await(service->updateDisplayName(user->uid, QStringLiteral("X"))).error().kind,
              AuthError::Kind::NotSignedIn);
    EXPECT_TRUE(standin::identity::Outbox(server().context()).messages().empty());
}

TEST_F(HttpAuthServiceTest, RefusalsAndFailuresCarryTheirDescriptions) {
    auto service = makeService();
    ASSERT_TRUE(await(service->createUser(QStringLiteral("taken@example.com"), kPassword)));
    await(service->signOut());

    const auto duplicate = await(service->createUser(QStringLiteral("taken@example.com"), kPassword));
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error(),
              (AuthError{AuthError::Kind::Refused,
                         QStringLiteral("The email address is already in use by another account.")}));
    const auto wrong =
        await(service->signIn(QStringLiteral("taken@example.com"), QStringLiteral("nope-nope")));
    EXPECT_EQ(wrong.error(), (AuthError{AuthError::Kind::Refused,
                                        QStringLiteral("The email address or password is incorrect.")}));
    // The service answers alike whether or not an address has an account.
    EXPECT_TRUE(await(service->sendPasswordReset(QStringLiteral("nobody@example.com"))));
    EXPECT_EQ(await(service->signInWithCustomToken(QStringLiteral("forged"))).error().kind,
              AuthError::Kind::Refused);
    EXPECT_EQ(service->currentUser(), std::nullopt);

    AuthConfig unreachable;
    unreachable.endpoint = closedEndpoint();
    HttpAuthService offline(unreachable, std::make_shared<MemorySecretStore>());
    const auto failed = await(offline.signIn(QStringLiteral("taken@example.com"), kPassword));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, AuthError::Kind::Network);
    EXPECT_TRUE(failed.error().description.startsWith(QStringLiteral("Couldn't reach the sign-in service")));

    // A reply too large to take came from a service that was reached.
    server().context().faults().add(standin::FaultRule::largeBody(
        "POST", "/identity/sign-in", 16 * 1024 * 1024, standin::FaultRule::Framing::Chunked));
    EXPECT_EQ(await(service->signIn(QStringLiteral("taken@example.com"), kPassword)).error(),
              (AuthError{AuthError::Kind::BadReply,
                         QStringLiteral("The sign-in service sent a reply that could not be read.")}));

    AuthConfig insecure;
    insecure.endpoint = QUrl(QStringLiteral("http://auth.example.com/identity"));
    HttpAuthService plain(insecure, std::make_shared<MemorySecretStore>());
    EXPECT_EQ(await(plain.signIn(QStringLiteral("taken@example.com"), kPassword)).error().kind,
              AuthError::Kind::Network);
}

TEST_F(HttpAuthServiceTest, PasswordsAndTokensNeverReachTheLog) {
    static QStringList messages;
    messages.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { messages.append(message); });
    auto service = makeService(std::make_shared<FailingSecretStore>());
    const auto user = await(service->createUser(QStringLiteral("quiet@example.com"), kPassword));
    const auto token = user ? await(service->idToken(user->uid, true)) : AuthResult<QString>(QString());
    await(service->signOut());
    qInstallMessageHandler(previous);
    ASSERT_TRUE(user && token);
    for (const QString& message : messages) {
        EXPECT_FALSE(message.contains(kPassword));
        EXPECT_FALSE(message.contains(*token));
    }
}

TEST(AuthConfigTest, ReadsTheBundledFileElseTheCompiledDefault) {
    EXPECT_EQ(AuthConfig::load(QStringLiteral(":/no/such/config.json")).endpoint,
              QUrl(QStringLiteral(TAVRIN_AUTH_ENDPOINT)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("auth-config.json"));
    for (const auto& [text, endpoint] :
         {std::pair{QByteArray(R"({"endpoint": "https://id.example.com/v2"})"),
                    QStringLiteral("https://id.example.com/v2")},
          std::pair{QByteArray("{broken"), QStringLiteral(TAVRIN_AUTH_ENDPOINT)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        EXPECT_EQ(AuthConfig::load(path).endpoint, QUrl(endpoint)) << text.constData();
    }

    const auto parsed =
        AuthConfig::fromJson(R"({"endpoint": "https://id.example.com/v1", "keyringService": "T"})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->endpoint, QUrl(QStringLiteral("https://id.example.com/v1")));
    EXPECT_EQ(parsed->keyringService, QStringLiteral("T"));
    for (const char* bad : {"", "[]", "{}", R"({"endpoint": 3})", R"({"endpoint": "relative/path"})"})
        EXPECT_FALSE(AuthConfig::fromJson(bad)) << bad;
}

TEST(AuthConfigTest, OnlyHttpsOrLoopbackHttpIsSafe) {
    const struct {
        const char* endpoint;
        bool safe;
    } cases[] = {
        {"https://id.example.com/identity", true}, {"http://127.0.0.1:8765/identity", true},
        {"http://localhost:8765/identity", true},  {"http://[::1]:8765/identity", true},
        {"http://id.example.com/identity", false}, {"http://10.0.0.5/identity", false},
        {"ftp://127.0.0.1/identity", false},
    };
    for (const auto& c : cases) {
        AuthConfig config;
        config.endpoint = QUrl(QString::fromLatin1(c.endpoint));
        EXPECT_EQ(config.endpointIsSafe(), c.safe) << c.endpoint;
    }
}

} // namespace
