#include "HttpAuthService.h"

#include "core/ApiRequestFrame.h"

#include <QCoroSignal>
#include <QJsonDocument>

namespace {
constexpr int kSessionFormat = 1;

AuthError notSignedIn() {
    return AuthError{AuthError::Kind::NotSignedIn, QStringLiteral("That account is no longer signed in.")};
}

AuthError badReply() {
    return AuthError{AuthError::Kind::BadReply,
                     QStringLiteral("The sign-in service sent a reply that could not be read.")};
}

std::optional<QString> optionalText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<AuthUser> userFromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    AuthUser user;
    user.uid = object.value(QStringLiteral("uid")).toString();
    if (user.uid.isEmpty())
        return std::nullopt;
    user.email = optionalText(object, "email");
    user.phoneNumber = optionalText(object, "phoneNumber");
    user.displayName = optionalText(object, "displayName");
    user.emailVerified = object.value(QStringLiteral("emailVerified")).toBool();
    return user;
}

QJsonObject userToJson(const AuthUser& user) {
    QJsonObject object{{QStringLiteral("uid"), user.uid},
                       {QStringLiteral("emailVerified"), user.emailVerified}};
    if (user.email)
        object.insert(QStringLiteral("email"), *user.email);
    if (user.phoneNumber)
        object.insert(QStringLiteral("phoneNumber"), *user.phoneNumber);
    if (user.displayName)
        object.insert(QStringLiteral("displayName"), *user.displayName);
    return object;
}
} // namespace

HttpAuthService::HttpAuthService(AuthConfig config, std::shared_ptr<SecretStore> secrets, QObject* parent,
                                 NowFunction now)
    : AuthService(parent), m_config(std::move(config)), m_secrets(std::move(secrets)), m_now(std::move(now)) {
    restore();
}

HttpAuthService::~HttpAuthService() = default;

QDateTime HttpAuthService::now() const {
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

std::optional<AuthUser> HttpAuthService::currentUser() const {
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

bool HttpAuthService::isCurrent(const QString& uid) const {
    return m_session && m_session->user.uid == uid;
}

AuthService::ListenerHandle HttpAuthService::addStateListener(QObject* context, StateListener listener) {
    const ListenerHandle handle = m_nextHandle++;
    m_listeners.push_back(Listener{handle, context, std::move(listener)});
    if (m_restored) {
        QMetaObject::invokeMethod(
            this, [this, handle, user = currentUser()] { deliver(handle, user); }, Qt::QueuedConnection);
    }
    return handle;
}

void HttpAuthService::removeStateListener(ListenerHandle handle) {
    std::erase_if(m_listeners, [handle](const Listener& l) { return l.handle == handle; });
}

void HttpAuthService::notify(const std::optional<AuthUser>& user) {
    for (const Listener& listener : m_listeners) {
        QMetaObject::invokeMethod(
            this, [this, handle = listener.handle, user] { deliver(handle, user); }, Qt::QueuedConnection);
    }
}

void HttpAuthService::deliver(ListenerHandle handle, const std::optional<AuthUser>& user) {
    const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                 [handle](const Listener& l) { return l.handle == handle; });
    if (it == m_listeners.end())
        return;
    if (!it->context) {
        m_listeners.erase(it);
        return;
    }
    // The callback may add or remove listeners; call a copy.
    const StateListener callback = it->callback;
    callback(user);
}

QCoro::Task<> HttpAuthService::restore() {
    QPointer<HttpAuthService> self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    const auto stored = co_await secrets->read(QString::fromLatin1(kSessionKey));
    if (!self)
        co_return;
    m_noKeyring = !stored && stored.error().kind == AuthError::Kind::Storage;
    if (generation == m_generation && stored && stored->has_value()) {
        const QJsonObject json = QJsonDocument::fromJson(stored->value().toUtf8()).object();
        const auto user = userFromJson(json.value(QStringLiteral("user")));
        const QString refreshToken = json.value(QStringLiteral("refreshToken")).toString();
        if (json.value(QStringLiteral("v")).toInt() == kSessionFormat && user && !refreshToken.isEmpty())
            m_session = Session{*user, refreshToken, {}, {}};
    }
    m_restored = true;
    notify(currentUser());
    Q_EMIT restored();
}

void HttpAuthService::replaceSession(std::optional<Session> session) {
    m_session = std::move(session);
    ++m_generation;
    notify(currentUser());
    persist();
}

void HttpAuthService::updateUser(const AuthUser& user) {
    if (!m_session || m_session->user.uid != user.uid || m_session->user == user)
        return;
    // A changed verified flag changes what the backend must be told: fetch a fresh token next time.
    if (m_session->user.emailVerified != user.emailVerified)
        m_session->idToken.clear();
    m_session->user = user;
    persist();
}

quint64 HttpAuthService::persist() {
    const quint64 sequence = ++m_persistRequested;
    if (!m_persisting)
        drainPersist();
    return sequence;
}

QCoro::Task<> HttpAuthService::drainPersist() {
    QPointer<HttpAuthService> self(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    const QString key = QString::fromLatin1(kSessionKey);
    m_persisting = true;
    while (self && self->m_persistCompleted < self->m_persistRequested) {
        const quint64 target = self->m_persistRequested;
        std::optional<QString> blob;
        if (self->m_session) {
            const QJsonObject json{{QStringLiteral("v"), kSessionFormat},
                                   {QStringLiteral("refreshToken"), self->m_session->refreshToken},
                                   {QStringLiteral("user"), userToJson(self->m_session->user)}};
            blob = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
        }
        // One co_await per statement: g++ 12 destroys the result of a conditional expression that
        // holds two co_awaits twice, which frees a failure's text while copies still use it.
        std::optional<AuthError> failure;
        if (blob) {
            const AuthResult<AuthDone> written = co_await secrets->write(key, *blob);
            if (!written)
                failure = written.error();
        } else {
            const AuthResult<AuthDone> removed = co_await secrets->remove(key);
            if (!removed)
                failure = removed.error();
        }
        if (!self)
            co_return;
        m_persistCompleted = target;
        m_lastPersistError = failure;
        m_noKeyring = failure && failure->kind == AuthError::Kind::Storage;
        Q_EMIT sessionStored();
    }
    if (self)
        m_persisting = false;
}

QCoro::Task<AuthResult<AuthDone>> HttpAuthService::waitForPersist(quint64 sequence) {
    QPointer<HttpAuthService> self(this);
    while (self && self->m_persistCompleted < sequence)
        co_await qCoro(self.data(), &HttpAuthService::sessionStored);
    if (!self || !self->m_lastPersistError)
        co_return AuthDone{};
    // co_return moves from what it is given: hand it copies, never members.
    const AuthError error = *self->m_lastPersistError;
    co_return error;
}

QCoro::Task<AuthResult<HttpAuthService::Reply>>
HttpAuthService::send(QString path, std::optional<QJsonObject> body, QString bearer) {
    if (!m_config.endpointIsSafe()) {
        co_return AuthError{
            AuthError::Kind::Network,
            QStringLiteral("The sign-in service's address is not secure, so nothing was sent.")};
    }
    ApiRequest request;
    request.method = body ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
    request.url = ApiRequestFrame::endpointUrl(m_config.endpoint, path);
    request.timeout = std::chrono::milliseconds(kTimeoutMs);
    request.withToken = false;
    // Bodies carry passwords and tokens: never resend them to wherever a redirect points.
    request.redirects = ApiRequest::Redirects::None;
    if (!bearer.isEmpty())
        request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + bearer.toUtf8()});
    if (body)
        ApiRequestFrame::setJsonBody(request, QJsonDocument(*body).toJson(QJsonDocument::Compact));
    const ApiSession session; // the thread's shared manager, which outlives this object
    const auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    // A reply too large to take was a reply all the same: the service was reached.
    if (!reply && std::holds_alternative<DecodingFailure>(reply.error()))
        co_return badReply();
    if (!reply || !reply->status) {
        const QString reason = reply ? QStringLiteral("no HTTP reply") : describe(reply.error());
        co_return AuthError{AuthError::Kind::Network,
                            QStringLiteral("Couldn't reach the sign-in service (%1).").arg(reason)};
    }
    co_return Reply{*reply->status, QJsonDocument::fromJson(reply->body).object()};
}

namespace {
// A reply outside 2xx as the error it stands for.
std::optional<AuthError> refusal(int status, const QJsonObject& body) {
    if (status >= 200 && status < 300)
        return std::nullopt;
    const QString text = body.value(QStringLiteral("error")).toString();
    if (!text.isEmpty())
        return AuthError{AuthError::Kind::Refused, text};
    return AuthError{AuthError::Kind::BadReply,
                     QStringLiteral("The sign-in service could not answer (status %1).").arg(status)};
}
} // namespace

QCoro::Task<AuthResult<AuthUser>> HttpAuthService::startSession(QString path, QJsonObject body) {
    QPointer<HttpAuthService> self(this);
    const auto reply = co_await send(path, body, {});
    if (!self)
        co_return notSignedIn();
    if (!reply)
        co_return reply.error();
    if (auto error = refusal(reply->status, reply->body))
        co_return *error;
    const QJsonObject& json = reply->body;
    const auto user = userFromJson(json.value(QStringLiteral("user")));
    const QString idToken = json.value(QStringLiteral("idToken")).toString();
    const QString refreshToken = json.value(QStringLiteral("refreshToken")).toString();
    const qint64 expiresIn = json.value(QStringLiteral("expiresIn")).toInteger();
    if (!user || idToken.isEmpty() || refreshToken.isEmpty() || expiresIn <= 0)
        co_return badReply();
    replaceSession(Session{*user, refreshToken, idToken, now().addSecs(expiresIn)});
    co_return *user;
}

QCoro::Task<AuthResult<AuthUser>> HttpAuthService::createUser(QString email, QString password) {
    return startSession(QStringLiteral("accounts"), QJsonObject{{QStringLiteral("email"), email},
                                                                {QStringLiteral("password"), password}});
}

QCoro::Task<AuthResult<AuthUser>> HttpAuthService::signIn(QString email, QString password) {
    return startSession(QStringLiteral("sign-in"), QJsonObject{{QStringLiteral("email"), email},
                                                               {QStringLiteral("password"), password}});
}

QCoro::Task<AuthResult<AuthUser>> HttpAuthService::signInWithCustomToken(QString token) {
    return startSession(QStringLiteral("sign-in/custom-token"),
                        QJsonObject{{QStringLiteral("token"), token}});
}

QCoro::Task<AuthResult<AuthDone>> HttpAuthService::sendPasswordReset(QString email) {
    const QJsonObject body{{QStringLiteral("email"), email}};
    const auto reply = co_await send(QStringLiteral("password-reset"), body, {});
    if (!reply)
        co_return reply.error();
    if (auto error = refusal(reply->status, reply->body))
        co_return *error;
    co_return AuthDone{};
}

QCoro::Task<AuthResult<AuthDone>> HttpAuthService::signOut() {
    const QString refreshToken = m_session ? m_session->refreshToken : QString();
    const bool hadSession = m_session.has_value();
    m_session.reset();
    ++m_generation;
    if (hadSession)
        notify(std::nullopt);
    // Also when nothing was in memory: a session still being read back must not return.
    const quint64 sequence = persist();
    if (!refreshToken.isEmpty())
        send(QStringLiteral("sign-out"), QJsonObject{{QStringLiteral("refreshToken"), refreshToken}}, {});
    co_return co_await waitForPersist(sequence);
}

QCoro::Task<AuthResult<QString>> HttpAuthService::idToken(QString uid, bool forceRefresh) {
    if (!isCurrent(uid))
        co_return notSignedIn();
    if (!forceRefresh && !m_session->idToken.isEmpty() &&
        m_session->idTokenExpiry > now().addSecs(kRefreshMarginSeconds)) {
        const QString token = m_session->idToken;
        co_return token;
    }
    co_return co_await refresh(uid);
}

QCoro::Task<AuthResult<QString>> HttpAuthService::refresh(QString uid) {
    QPointer<HttpAuthService> self(this);
    const quint64 generation = m_generation;
    const QJsonObject body{{QStringLiteral("refreshToken"), m_session->refreshToken}};
    const auto reply = co_await send(QStringLiteral("token"), body, {});
    if (!self || self->m_generation != generation || !self->isCurrent(uid))
        co_return notSignedIn();
    if (!reply)
        co_return reply.error();
    if (reply->status == 400 || reply->status == 401) {
        // The service no longer knows this session (revoked, password changed, account deleted).
        replaceSession(std::nullopt);
        const QString text = reply->body.value(QStringLiteral("error")).toString();
        co_return AuthError{AuthError::Kind::SessionEnded,
                            text.isEmpty() ? QStringLiteral("Your session has ended. Sign in again.") : text};
    }
    if (auto error = refusal(reply->status, reply->body))
        co_return *error;
    const QString idToken = reply->body.value(QStringLiteral("idToken")).toString();
    const qint64 expiresIn = reply->body.value(QStringLiteral("expiresIn")).toInteger();
    if (idToken.isEmpty() || expiresIn <= 0)
        co_return badReply();
    if (const auto user = userFromJson(reply->body.value(QStringLiteral("user"))))
        updateUser(*user);
    m_session->idToken = idToken;
    m_session->idTokenExpiry = now().addSecs(expiresIn);
    co_return idToken;
}

QCoro::Task<AuthResult<QString>> HttpAuthService::bearerFor(QString uid) {
    return idToken(uid, false);
}

QCoro::Task<AuthResult<AuthUser>> HttpAuthService::reload(QString uid) {
    co_return co_await userRequest(uid, QStringLiteral("user"), std::nullopt);
}

QCoro::Task<AuthResult<AuthDone>> HttpAuthService::sendEmailVerification(QString uid) {
    QPointer<HttpAuthService> self(this);
    const auto token = co_await bearerFor(uid);
    if (!self)
        co_return notSignedIn();
    if (!token)
        co_return token.error();
    const QString path = QStringLiteral("user/send-verification");
    const auto reply = co_await send(path, QJsonObject{}, *token);
    if (!reply)
        co_return reply.error();
    if (auto error = refusal(reply->status, reply->body))
        co_return *error;
    co_return AuthDone{};
}

QCoro::Task<AuthResult<AuthUser>> HttpAuthService::updateDisplayName(QString uid, QString displayName) {
    const QJsonObject body{{QStringLiteral("displayName"), displayName}};
    co_return co_await userRequest(uid, QStringLiteral("user/display-name"), body);
}

QCoro::Task<AuthResult<AuthUser>> HttpAuthService::userRequest(QString uid, QString path,
                                                               std::optional<QJsonObject> body) {
    QPointer<HttpAuthService> self(this);
    const auto token = co_await bearerFor(uid);
    if (!self)
        co_return notSignedIn();
    if (!token)
        co_return token.error();
    const quint64 generation = m_generation;
    const auto reply = co_await send(path, body, *token);
    if (!self || self->m_generation != generation || !self->isCurrent(uid))
        co_return notSignedIn();
    if (!reply)
        co_return reply.error();
    if (auto error = refusal(reply->status, reply->body))
        co_return *error;
    const auto user = userFromJson(reply->body.value(QStringLiteral("user")));
    if (!user || user->uid != uid)
        co_return badReply();
    updateUser(*user);
    const AuthUser current = m_session->user;
    co_return current;
}
