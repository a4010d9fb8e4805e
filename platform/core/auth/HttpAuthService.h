#pragma once

#include "AuthConfig.h"
#include "AuthService.h"
#include "SecretStore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The authentication service client over HTTP (JSON bodies) at the configured endpoint:
//   POST accounts {email, password}, POST sign-in {email, password},
//   POST sign-in/custom-token {token}, POST token {refreshToken}, POST sign-out {refreshToken},
//   POST password-reset {email}; with "Authorization: Bearer <ID token>": GET user,
//   POST user/display-name {displayName}, POST user/send-verification.
// Session replies carry {user, idToken, refreshToken, expiresIn}; refusals {"error": text}.
// The session (the refresh token and the last known user) is kept in the SecretStore under
// kSessionKey and read back at construction; when the store cannot keep it, it lasts for the
// life of this object. The ID token is held in memory only. Nothing is logged. Every request goes
// through the program's one request frame (ApiRequestFrame) and follows no redirect.
class HttpAuthService final : public AuthService {
    Q_OBJECT
public:
    // The current time (UTC); injectable so that tests can move past a token's expiry.
    using NowFunction = std::function<QDateTime()>;

    static constexpr auto kSessionKey = "auth-session";
    // A cached ID token is renewed when it has less than this left.
    static constexpr qint64 kRefreshMarginSeconds = 60;
    static constexpr int kTimeoutMs = 60'000;

    HttpAuthService(AuthConfig config, std::shared_ptr<SecretStore> secrets, QObject* parent = nullptr,
                    NowFunction now = {});
    ~HttpAuthService() override;

    bool isRestored() const override { return m_restored; }
    bool keepsSessionAfterExit() const override { return !m_noKeyring; }
    std::optional<AuthUser> currentUser() const override;
    ListenerHandle addStateListener(QObject* context, StateListener listener) override;
    void removeStateListener(ListenerHandle handle) override;

    QCoro::Task<AuthResult<AuthUser>> createUser(QString email, QString password) override;
    QCoro::Task<AuthResult<AuthUser>> signIn(QString email, QString password) override;
    QCoro::Task<AuthResult<AuthUser>> signInWithCustomToken(QString token) override;
    QCoro::Task<AuthResult<AuthDone>> sendPasswordReset(QString email) override;
    QCoro::Task<AuthResult<AuthDone>> signOut() override;
    QCoro::Task<AuthResult<AuthUser>> reload(QString uid) override;
    QCoro::Task<AuthResult<AuthDone>> sendEmailVerification(QString uid) override;
    QCoro::Task<AuthResult<AuthUser>> updateDisplayName(QString uid, QString displayName) override;
    QCoro::Task<AuthResult<QString>> idToken(QString uid, bool forceRefresh) override;

Q_SIGNALS:
    // A write or removal of the stored session has finished (internal: sign-out awaits it).
    void sessionStored();

private:
    struct Session {
        AuthUser user;
        QString refreshToken;
        QString idToken;
        QDateTime idTokenExpiry;
    };
    struct Listener {
        ListenerHandle handle = 0;
        QPointer<QObject> context;
        StateListener callback;
    };
    struct Reply {
        int status = 0;
        QJsonObject body;
    };

    QCoro::Task<> restore();
    QCoro::Task<AuthResult<Reply>> send(QString path, std::optional<QJsonObject> body, QString bearer);
    // A request about the signed-in user uid whose reply carries the updated user.
    QCoro::Task<AuthResult<AuthUser>> userRequest(QString uid, QString path, std::optional<QJsonObject> body);
    QCoro::Task<AuthResult<AuthUser>> startSession(QString path, QJsonObject body);
    QCoro::Task<AuthResult<QString>> refresh(QString uid);
    // The user's ID token for a call that acts on that user, refreshed when needed.
    QCoro::Task<AuthResult<QString>> bearerFor(QString uid);

    bool isCurrent(const QString& uid) const;
    void replaceSession(std::optional<Session> session);
    void updateUser(const AuthUser& user);
    void notify(const std::optional<AuthUser>& user);
    void deliver(ListenerHandle handle, const std::optional<AuthUser>& user);
    quint64 persist();
    QCoro::Task<> drainPersist();
    QCoro::Task<AuthResult<AuthDone>> waitForPersist(quint64 sequence);
    QDateTime now() const;

    AuthConfig m_config;
    std::shared_ptr<SecretStore> m_secrets;
    NowFunction m_now;

    std::optional<Session> m_session;
    quint64 m_generation = 0; // changes with every new or ended session
    bool m_restored = false;

    std::vector<Listener> m_listeners;
    ListenerHandle m_nextHandle = 1;

    quint64 m_persistRequested = 0;
    quint64 m_persistCompleted = 0;
    bool m_persisting = false;
    std::optional<AuthError> m_lastPersistError;
    // The secret store answered with a storage failure: there is no keyring to keep the session.
    bool m_noKeyring = false;
};
