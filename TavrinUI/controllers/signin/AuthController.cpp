#include "AuthController.h"

#include "core/ApiRequestFrame.h"
#include "core/PropertyUpdate.h"
#include "core/Settings.h"

#include <QJsonDocument>

namespace {
const QString kEmail = QStringLiteral("email");
const QString kPhone = QStringLiteral("phone");

// Spaces and tabs at both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

std::optional<QString> textMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QCoro::Task<std::optional<QString>> tokenOf(QPointer<AuthController> controller) {
    if (!controller)
        co_return std::nullopt;
    co_return co_await controller->idToken();
}
} // namespace

AuthController::AuthController(AuthService& service, std::shared_ptr<SecretStore> secrets,
                               QUrl backendBaseURL, Settings* settings, QObject* parent)
    : QObject(parent), m_service(&service), m_secrets(std::move(secrets)),
      m_backendBaseURL(std::move(backendBaseURL)),
      m_ownSettings(settings ? nullptr : std::make_unique<Settings>()),
      m_settings(settings ? settings : m_ownSettings.get()) {
    const QVariant storedPhone = m_settings->value(QLatin1String(kSignedInPhoneKey));
    if (storedPhone.isValid())
        m_phoneNumber = storedPhone.toString();
    m_listener =
        service.addStateListener(this, [this](const std::optional<AuthUser>& user) { applyUser(user); });
    reloadWhenRestored();
}

AuthController::~AuthController() = default;

// --- fields ---------------------------------------------------------------------------------

void AuthController::setState(State state) {
    updateProperty(this, m_state, state, &AuthController::stateChanged);
}

void AuthController::setUid(const std::optional<QString>& uid) {
    updateProperty(this, m_uid, uid, &AuthController::uidChanged);
}

void AuthController::setPhoneNumber(const std::optional<QString>& phone) {
    updateProperty(this, m_phoneNumber, phone, &AuthController::phoneNumberChanged);
}

void AuthController::setEmailAddress(const std::optional<QString>& email) {
    updateProperty(this, m_emailAddress, email, &AuthController::emailAddressChanged);
}

void AuthController::setDisplayName(const std::optional<QString>& name) {
    updateProperty(this, m_displayName, name, &AuthController::displayNameChanged);
}

void AuthController::setNeedsEmailVerification(bool needs) {
    updateProperty(this, m_needsEmailVerification, needs, &AuthController::needsEmailVerificationChanged);
}

void AuthController::setAwaitingCode(bool awaiting) {
    updateProperty(this, m_awaitingCode, awaiting, &AuthController::awaitingCodeChanged);
}

void AuthController::setStatusMessage(const std::optional<QString>& message) {
    setStatus(message, false);
}

void AuthController::setStatusError(const QString& message) {
    setStatus(message, true);
}

void AuthController::setStatus(const std::optional<QString>& message, bool error) {
    error = error && message.has_value();
    if (message == m_statusMessage && error == m_statusIsError)
        return;
    m_statusMessage = message;
    m_statusIsError = error;
    Q_EMIT statusMessageChanged();
}

void AuthController::setPendingPhone(const std::optional<QString>& phone) {
    updateProperty(this, m_pendingPhone, phone, &AuthController::pendingPhoneChanged);
}

QString AuthController::authMethod() const {
    const QVariant method = m_settings->value(QLatin1String(kAuthMethodKey));
    return method.isValid() ? method.toString() : kPhone;
}

void AuthController::writeSetting(const char* key, const QString& value) {
    m_settings->setValue(QLatin1String(key), value);
}

void AuthController::refreshVerificationFlag(const std::optional<QString>& email, bool verified) {
    setNeedsEmailVerification(authMethod() == kEmail && email.has_value() && !verified);
}

// --- sign-in state --------------------------------------------------------------------------

void AuthController::applyUser(const std::optional<AuthUser>& user) {
    // Applied after the listener call has returned, as a separate step on the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this, user] {
            const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
            setUid(uid);
            if (!uid)
                setPhoneNumber(std::nullopt);
            else if (user->phoneNumber)
                setPhoneNumber(user->phoneNumber);
            setEmailAddress(user ? user->email : std::nullopt);
            setDisplayName(user ? user->displayName : std::nullopt);
            refreshVerificationFlag(user ? user->email : std::nullopt, user && user->emailVerified);
            setState(uid ? State::signedIn : State::signedOut);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> AuthController::reloadWhenRestored() {
    QPointer<AuthController> self(this);
    QPointer<AuthService> service = m_service;
    if (!service)
        co_return;
    co_await service->waitUntilRestored();
    if (!self)
        co_return;
    co_await reloadUser();
}

QCoro::Task<bool> AuthController::reloadUser() {
    QPointer<AuthController> self(this);
    QPointer<AuthService> service = m_service;
    if (!service)
        co_return false;
    const auto user = service->currentUser();
    if (!user)
        co_return false;
    co_await service->reload(user->uid);
    if (!self || !service)
        co_return false;
    const auto now = service->currentUser();
    setEmailAddress(now ? now->email : std::nullopt);
    refreshVerificationFlag(now ? now->email : std::nullopt, now && now->emailVerified);
    co_return now && now->emailVerified;
}

void AuthController::signOut() {
    if (m_service)
        m_service->signOut(); // clears the session at once; a failure to clear the stored one is ignored
    setAwaitingCode(false);
    setPendingPhone(std::nullopt);
    setStatusMessage(std::nullopt);
    setUid(std::nullopt);
    setPhoneNumber(std::nullopt);
    setEmailAddress(std::nullopt);
    setDisplayName(std::nullopt);
    setNeedsEmailVerification(false);
    setState(State::signedOut);
}

void AuthController::forgetDeletedAccount() {
    m_settings->remove(QLatin1String(kSignedInPhoneKey));
}

void AuthController::signOutDeletedAccount() {
    forgetDeletedAccount();
    signOut();
    setStatusMessage(kAccountDeletedMessage);
}

QCoro::Task<std::optional<QString>> AuthController::idToken() {
    QPointer<AuthService> service = m_service;
    if (!service)
        co_return std::nullopt;
    const auto user = service->currentUser();
    if (!user)
        co_return std::nullopt;
    if (authMethod() == kEmail && user->email && !user->emailVerified)
        co_return std::nullopt;
    const auto token = co_await service->idToken(user->uid, false);
    if (!token || !service)
        co_return std::nullopt;
    // Signed out, or another account signed in, while the token was fetched: it is not theirs.
    const auto now = service->currentUser();
    if (!now || now->uid != user->uid)
        co_return std::nullopt;
    co_return token.value();
}

TokenProvider AuthController::tokenProvider() {
    return [self = QPointer<AuthController>(this)] {
        return tokenOf(self);
    };
}

// --- email and password ---------------------------------------------------------------------

QCoro::Task<> AuthController::registerAccount(QString displayName, QString email, QString password) {
    QPointer<AuthController> self(this);
    QPointer<AuthService> service = m_service;
    setStatusMessage(std::nullopt);
    writeSetting(kAuthMethodKey, kEmail);
    if (!service)
        co_return;
    const auto created = co_await service->createUser(email, password);
    if (!self || !service)
        co_return;
    if (!created) {
        setStatusError(created.error().description);
        co_return;
    }
    const AuthUser user = created.value();
    const QString name = displayName.trimmed();
    if (!name.isEmpty()) {
        co_await service->updateDisplayName(user.uid, name);
        if (!self || !service)
            co_return;
        setDisplayName(name);
    }
    const auto sent = co_await service->sendEmailVerification(user.uid);
    if (!self)
        co_return;
    if (sent)
        setStatusMessage(QStringLiteral("Account created — verification link sent to %1.").arg(email));
    else
        setStatusError(
            QStringLiteral("Account created — but the verification link couldn't be sent to %1.").arg(email));
    refreshVerificationFlag(user.email, user.emailVerified);
}

QCoro::Task<> AuthController::signIn(QString email, QString password) {
    QPointer<AuthController> self(this);
    QPointer<AuthService> service = m_service;
    setStatusMessage(std::nullopt);
    writeSetting(kAuthMethodKey, kEmail);
    if (!service)
        co_return;
    const auto user = co_await service->signIn(email, password);
    if (!self)
        co_return;
    if (!user) {
        setStatusError(user.error().description);
        co_return;
    }
    refreshVerificationFlag(user->email, user->emailVerified);
}

QCoro::Task<> AuthController::sendPasswordReset(QString email) {
    QPointer<AuthController> self(this);
    QPointer<AuthService> service = m_service;
    if (!service)
        co_return;
    const auto sent = co_await service->sendPasswordReset(email);
    if (!self)
        co_return;
    if (sent)
        setStatusMessage(QStringLiteral("Password-reset link sent to %1.").arg(email));
    else
        setStatusError(sent.error().description);
}

QCoro::Task<> AuthController::resendVerification() {
    QPointer<AuthController> self(this);
    QPointer<AuthService> service = m_service;
    const auto user = service ? service->currentUser() : std::nullopt;
    if (!user) {
        setStatusError(QStringLiteral("Couldn't re-send the verification link — nobody is signed in."));
        co_return;
    }
    const auto sent = co_await service->sendEmailVerification(user->uid);
    if (!self)
        co_return;
    if (sent)
        setStatusMessage(QStringLiteral("Verification link re-sent."));
    else
        setStatusError(
            QStringLiteral("Couldn't re-send the verification link — %1").arg(sent.error().description));
}

// --- phone code and firm key ----------------------------------------------------------------

QCoro::Task<Result<AuthController::JsonReply, QString>>
AuthController::sendJSON(QString path, QMap<QString, QString> body) {
    QJsonObject json;
    for (auto it = body.cbegin(); it != body.cend(); ++it)
        json.insert(it.key(), it.value());
    ApiSession session;
    session.baseURL = m_backendBaseURL;
    ApiRequest request = ApiRequestFrame::backendRequest(session, "POST", path);
    request.timeout = std::chrono::milliseconds(kRequestTimeoutMs);
    request.withToken = false;
    // The body holds a phone number, a code or a firm key: never resend it to a redirect's target.
    request.redirects = ApiRequest::Redirects::None;
    ApiRequestFrame::setJsonBody(request, QJsonDocument(json).toJson(QJsonDocument::Compact));
    const auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!reply)
        co_return describe(reply.error());
    if (!reply->status)
        co_return QStringLiteral("The server's reply could not be read.");
    co_return JsonReply{*reply->status, QJsonDocument::fromJson(reply->body).object()};
}

QCoro::Task<Result<QJsonObject, QString>> AuthController::postJSON(QString path,
                                                                   QMap<QString, QString> body) {
    auto reply = co_await sendJSON(path, body);
    if (!reply)
        co_return reply.error();
    co_return reply->members;
}

QCoro::Task<> AuthController::sendCode(QString phone) {
    QPointer<AuthController> self(this);
    setStatusMessage(std::nullopt);
    setPendingPhone(phone);
    const QMap<QString, QString> body{{kPhone, phone}};
    const auto reply = co_await postJSON(QStringLiteral("api/phone/send-otp"), body);
    if (!self)
        co_return;
    setAwaitingCode(true);
    if (!reply) {
        setStatusError(QStringLiteral("Couldn't send SMS — a test number can still enter its code."));
        co_return;
    }
    const QJsonObject& members = reply.value();
    if (members.value(QStringLiteral("success")) == QJsonValue(true))
        setStatusMessage(QStringLiteral("Code sent to %1").arg(phone));
    else if (const auto error = textMember(members, QStringLiteral("error")))
        setStatusError(*error);
    else
        setStatusError(QStringLiteral("Couldn't send the code."));
}

QCoro::Task<> AuthController::verifyCode(QString code) {
    QPointer<AuthController> self(this);
    const std::optional<QString> phone = m_pendingPhone;
    if (!phone) {
        setStatusError(QStringLiteral("Request a code first."));
        co_return;
    }
    setStatusMessage(std::nullopt);
    const QMap<QString, QString> body{{kPhone, *phone}, {QStringLiteral("otp"), trimSpacesAndTabs(code)}};
    const auto reply = co_await postJSON(QStringLiteral("api/phone/login-with-otp"), body);
    if (!self)
        co_return;
    if (!reply) {
        setStatusError(reply.error());
        co_return;
    }
    const auto customToken = textMember(reply.value(), QStringLiteral("customToken"));
    if (!customToken) {
        setStatusError(
            textMember(reply.value(), QStringLiteral("error")).value_or(QStringLiteral("Sign-in failed.")));
        co_return;
    }
    const bool signedIn = co_await signInWithBackendToken(*customToken, *phone);
    if (!self || !signedIn)
        co_return;
    setAwaitingCode(false);
    setPendingPhone(std::nullopt);
}

QCoro::Task<> AuthController::signInWithFirmKey(QString phone, QString key) {
    QPointer<AuthController> self(this);
    setStatusMessage(std::nullopt);
    const QMap<QString, QString> body{{kPhone, phone}, {QStringLiteral("devKey"), key}};
    const auto reply = co_await sendJSON(QStringLiteral("api/reader-auth/dev-token"), body);
    if (!self)
        co_return;
    if (!reply) {
        setStatusError(reply.error());
        co_return;
    }
    const bool accepted = reply->status >= 200 && reply->status < 300;
    const auto token = textMember(reply->members, QStringLiteral("token"));
    if (!accepted || !token) {
        setStatusError(textMember(reply->members, QStringLiteral("error"))
                           .value_or(QStringLiteral("That key didn't work — check with your firm.")));
        co_return;
    }
    co_await signInWithBackendToken(*token, phone);
}

QCoro::Task<bool> AuthController::signInWithBackendToken(QString customToken, QString phone) {
    QPointer<AuthController> self(this);
    writeSetting(kAuthMethodKey, kPhone);
    QPointer<AuthService> service = m_service;
    if (!service)
        co_return false;
    const auto user = co_await service->signInWithCustomToken(customToken);
    if (!self)
        co_return false;
    if (!user) {
        setStatusError(user.error().description);
        co_return false;
    }
    setPhoneNumber(phone);
    writeSetting(kSignedInPhoneKey, phone);
    co_return true;
}

// --- firm access key ------------------------------------------------------------------------

QCoro::Task<QString> AuthController::storedFirmKey() {
    // co_return moves from what it is given: hand it copies, never members.
    if (m_firmKey) {
        const QString key = *m_firmKey;
        co_return key;
    }
    QPointer<AuthController> self(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    if (!secrets)
        co_return QString();
    const auto stored = co_await secrets->read(QString::fromLatin1(kFirmKeySecret));
    // A key entered while the keyring was read is the newer one.
    if (self && self->m_firmKey) {
        const QString key = *self->m_firmKey;
        co_return key;
    }
    if (!stored || !stored->has_value())
        co_return QString();
    co_return stored->value();
}

void AuthController::storeFirmKey(const QString& key) {
    m_firmKey = key;
    m_firmKeyDirty = true;
    if (!m_firmKeySaving)
        saveFirmKey();
}

QCoro::Task<> AuthController::saveFirmKey() {
    QPointer<AuthController> self(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    if (!secrets)
        co_return;
    const QString name = QString::fromLatin1(kFirmKeySecret);
    m_firmKeySaving = true;
    // One write at a time, the newest value last.
    while (self && self->m_firmKeyDirty) {
        self->m_firmKeyDirty = false;
        const QString key = self->m_firmKey.value_or(QString());
        if (key.isEmpty())
            co_await secrets->remove(name);
        else
            co_await secrets->write(name, key);
    }
    if (self)
        m_firmKeySaving = false;
}
