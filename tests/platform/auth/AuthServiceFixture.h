#pragma once

#include "AsyncTest.h"
#include "StandinFixture.h"
#include "auth/HttpAuthService.h"
#include "auth/MemorySecretStore.h"
#include "identity/Outbox.h"
#include "identity/PasswordHasher.h"

#include <QTcpServer>
#include <QUrl>
#include <httplib.h>
#include <memory>
#include <vector>

// A secret store whose writes or removals fail, as a system without a working keyring does. Its
// error texts are built at run time, as a keyring job's are: a text freed twice or read after
// it was freed shows under AddressSanitizer, which static literals would hide.
class FailingSecretStore final : public SecretStore {
public:
    bool failWrites = false;
    bool failRemovals = true;
    MemorySecretStore inner;

    QCoro::Task<AuthResult<std::optional<QString>>> read(QString key) override { return inner.read(key); }
    QCoro::Task<AuthResult<AuthDone>> write(QString key, QString value) override {
        if (failWrites)
            co_return failure(key);
        co_return co_await inner.write(key, value);
    }
    QCoro::Task<AuthResult<AuthDone>> remove(QString key) override {
        if (failRemovals)
            co_return failure(key);
        co_return co_await inner.remove(key);
    }

private:
    int m_failures = 0;

    AuthError failure(const QString& key) {
        return AuthError{
            AuthError::Kind::Storage,
            QStringLiteral("No keyring to keep \"%1\" (failure %2).").arg(key).arg(++m_failures)};
    }
};

// The stand-in (fast password hashing) and clients of its authentication service.
class AuthServiceFixture : public StandinFixture {
protected:
    void SetUp() override {
        standin::identity::PasswordHasher::setIterations(1000);
        StandinFixture::SetUp();
    }
    void TearDown() override {
        StandinFixture::TearDown();
        standin::identity::PasswordHasher::setIterations(
            standin::identity::PasswordHasher::kDefaultIterations);
    }

    AuthConfig config() {
        AuthConfig config;
        config.endpoint = QUrl(server().origin() + QStringLiteral("/identity"));
        return config;
    }

    std::unique_ptr<HttpAuthService>
    makeService(std::shared_ptr<SecretStore> secrets = std::make_shared<MemorySecretStore>(),
                HttpAuthService::NowFunction now = {}) {
        return std::make_unique<HttpAuthService>(config(), std::move(secrets), nullptr, std::move(now));
    }

    // Opens the link of the last mail to `email`, as the user's browser would.
    int openLastLink(const QString& email) {
        const auto mail = standin::identity::Outbox(server().context()).latest(email);
        if (!mail)
            return 0;
        const QUrl url(mail->link);
        httplib::Client client("127.0.0.1", server().port());
        const auto result =
            client.Get((url.path() + u'?' + url.query(QUrl::FullyEncoded)).toStdString().c_str());
        return result ? result->status : 0;
    }

    int requestsTo(const QString& path) {
        int count = 0;
        for (const auto& request : requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    // A loopback address where nothing listens.
    static QUrl closedEndpoint() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1/identity").arg(port));
    }
};

// Records what a state listener hears.
struct ListenerLog {
    std::vector<std::optional<AuthUser>> calls;

    AuthService::StateListener listener() {
        return [this](const std::optional<AuthUser>& user) {
            calls.push_back(user);
        };
    }
};
