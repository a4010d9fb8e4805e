#pragma once

#include "AsyncTest.h"
#include "StandinFixture.h"
#include "auth/HttpAuthService.h"
#include "auth/MemorySecretStore.h"
#include "core/Settings.h"
#include "identity/IdentityStore.h"
#include "identity/Outbox.h"
#include "identity/PasswordHasher.h"
#include "signin/AuthController.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <httplib.h>
#include <memory>

// A system without a working keyring: nothing can be written.
class KeyringlessSecretStore final : public SecretStore {
public:
    QCoro::Task<AuthResult<std::optional<QString>>> read(QString) override {
        co_return std::optional<QString>{};
    }
    QCoro::Task<AuthResult<AuthDone>> write(QString, QString) override {
        co_return AuthError{AuthError::Kind::Storage, QStringLiteral("No keyring.")};
    }
    QCoro::Task<AuthResult<AuthDone>> remove(QString) override { co_return AuthDone{}; }
};

// The stand-in (fast password hashing), the authentication client over it, settings in a
// temporary folder, and AuthController on top.
class AuthControllerFixture : public StandinFixture {
protected:
    void SetUp() override {
        standin::identity::PasswordHasher::setIterations(1000);
        StandinFixture::SetUp();
        ASSERT_TRUE(m_settingsDir.isValid());
        settings = std::make_shared<Settings>(m_settingsDir.filePath(QStringLiteral("settings.ini")),
                                              QSettings::IniFormat);
        service = makeService();
    }
    void TearDown() override {
        controllers.clear();
        service.reset();
        StandinFixture::TearDown();
        standin::identity::PasswordHasher::setIterations(
            standin::identity::PasswordHasher::kDefaultIterations);
    }

    QUrl identityEndpoint() { return QUrl(server().origin() + QStringLiteral("/identity")); }

    std::unique_ptr<HttpAuthService> makeService(std::optional<QUrl> endpoint = std::nullopt) {
        AuthConfig config;
        config.endpoint = endpoint.value_or(identityEndpoint());
        return std::make_unique<HttpAuthService>(config, secrets, nullptr, [this] { return clockNow(); });
    }

    // A controller over `service` that talks to the stand-in (or `backend`); kept until the test ends.
    AuthController& makeController(std::optional<QUrl> backend = std::nullopt) {
        controllers.push_back(
            std::make_unique<AuthController>(*service, secrets, backend.value_or(baseUrl()), settings.get()));
        return *controllers.back();
    }

    // A controller whose first state callback has arrived.
    AuthController& startedController() {
        AuthController& controller = makeController();
        EXPECT_TRUE(waitUntil([&] { return controller.state() != AuthController::State::unknown; }));
        return controller;
    }

    bool waitForState(AuthController& controller, AuthController::State state) {
        return waitUntil([&] { return controller.state() == state; });
    }

    QVariant setting(const char* key) { return settings->value(QLatin1String(key)); }

    std::optional<standin::identity::OutboxMessage> lastMessageTo(const QString& recipient) {
        return standin::identity::Outbox(server().context()).latest(recipient);
    }

    int openLastLink(const QString& email) {
        const auto mail = lastMessageTo(email);
        if (!mail)
            return 0;
        const QUrl url(mail->link);
        httplib::Client client("127.0.0.1", server().port());
        const auto result =
            client.Get((url.path() + u'?' + url.query(QUrl::FullyEncoded)).toStdString().c_str());
        return result ? result->status : 0;
    }

    std::vector<standin::RecordedRequest> requestsTo(const QString& path) {
        std::vector<standin::RecordedRequest> found;
        for (const auto& request : requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }

    static QJsonObject bodyOf(const standin::RecordedRequest& request) {
        return QJsonDocument::fromJson(request.body).object();
    }

    // A loopback origin where nothing listens.
    static QUrl closedOrigin() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    }

    QDateTime clockNow() const { return QDateTime::currentDateTimeUtc().addSecs(clockOffset); }

    qint64 clockOffset = 0; // seconds the client's clock runs ahead
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<Settings> settings;
    std::unique_ptr<HttpAuthService> service;
    std::vector<std::unique_ptr<AuthController>> controllers;

private:
    QTemporaryDir m_settingsDir;
};
