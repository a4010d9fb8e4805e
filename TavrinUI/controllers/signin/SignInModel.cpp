#include "SignInModel.h"

#include "AuthController.h"
#include "account/InputText.h"
#include "sync/api/AppInfo.h"

namespace {
constexpr qsizetype kRegisterPasswordMinimum = 8;
constexpr qsizetype kSignInPasswordMinimum = 6;
constexpr qsizetype kPhoneMinimum = 8;
constexpr qsizetype kCodeMinimum = 6;
constexpr qsizetype kFirmKeyMinimum = 10;
} // namespace

SignInModel::SignInModel(AuthController* account, QObject* parent) : QObject(parent), m_account(account) {
    if (m_account)
        connect(m_account, &AuthController::awaitingCodeChanged, this, &SignInModel::changed);
    loadStoredFirmKey();
}

void SignInModel::loadStoredFirmKey() {
    if (!m_account)
        return;
    [](QPointer<SignInModel> self, QPointer<AuthController> account) -> QCoro::Task<> {
        const QString stored = co_await account->storedFirmKey();
        if (!self || self->m_firmKeyEdited || stored == self->m_firmKey)
            co_return;
        self->m_firmKey = stored;
        Q_EMIT self->changed();
    }(this, m_account);
}

namespace {
template <typename T> bool assign(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void SignInModel::setFullName(const QString& text) {
    if (assign(m_fullName, text))
        Q_EMIT changed();
}

void SignInModel::setEmail(const QString& text) {
    if (assign(m_email, text))
        Q_EMIT changed();
}

void SignInModel::setPassword(const QString& text) {
    if (assign(m_password, text))
        Q_EMIT changed();
}

void SignInModel::setPhone(const QString& text) {
    if (assign(m_phone, text))
        Q_EMIT changed();
}

void SignInModel::setCode(const QString& text) {
    if (assign(m_code, text))
        Q_EMIT changed();
}

void SignInModel::setFirmKey(const QString& text) {
    m_firmKeyEdited = true;
    if (!assign(m_firmKey, text))
        return;
    if (m_account)
        m_account->storeFirmKey(m_firmKey);
    Q_EMIT changed();
}

void SignInModel::setResetEmail(const QString& text) {
    if (assign(m_resetEmail, text))
        Q_EMIT changed();
}

void SignInModel::setShowReset(bool shown) {
    if (!assign(m_showReset, shown))
        return;
    Q_EMIT changed();
    if (shown)
        Q_EMIT resetRequested();
}

void SignInModel::setBusy(bool busy) {
    if (assign(m_busy, busy))
        Q_EMIT changed();
}

void SignInModel::setMode(Mode mode) {
    if (assign(m_mode, mode))
        Q_EMIT changed();
}

QString SignInModel::header() const {
    switch (m_mode) {
    case Mode::SignIn:
        return QStringLiteral("Sign in");
    case Mode::Register:
        return QStringLiteral("Create your account");
    case Mode::Phone:
        return QStringLiteral("Mobile number");
    case Mode::Firm:
        return QStringLiteral("Firm sign-in");
    }
    return {};
}

std::optional<QString> SignInModel::subtitle() const {
    switch (m_mode) {
    case Mode::SignIn:
        // Without a keyring the promise would not hold: keyringNotice() says what does.
        if (keyringNotice())
            return std::nullopt;
        return QStringLiteral("You'll stay signed in on this ") + deviceWord + QStringLiteral(".");
    case Mode::Register:
        return std::nullopt;
    case Mode::Phone:
        return QStringLiteral("We\u2019ll text a one-time code to this number.");
    case Mode::Firm:
        return QStringLiteral("Use the access key issued to your chambers.");
    }
    return std::nullopt;
}

std::optional<QString> SignInModel::keyringNotice() const {
    if (!m_account || m_account->keepsSignInAfterExit())
        return std::nullopt;
    return kNoKeyringNotice;
}

QString SignInModel::privacyNote() {
    return QStringLiteral("Files stay on this ") + deviceWord +
           QStringLiteral(". AI runs only when you ask it to.");
}

QString SignInModel::versionLine() {
    return AppInfo::versionString();
}

bool SignInModel::awaitingCode() const {
    return m_account && m_account->awaitingCode();
}

bool SignInModel::phoneEditable() const {
    return !awaitingCode();
}

bool SignInModel::canSubmitEmail() const {
    if (m_busy || !m_email.contains(QLatin1Char('@')))
        return false;
    const qsizetype minimum = m_mode == Mode::Register ? kRegisterPasswordMinimum : kSignInPasswordMinimum;
    return InputText::characterCount(m_password) >= minimum;
}

bool SignInModel::canSendCode() const {
    return !m_busy && InputText::characterCount(m_phone) >= kPhoneMinimum;
}

bool SignInModel::canVerifyCode() const {
    return !m_busy && InputText::characterCount(m_code) >= kCodeMinimum;
}

bool SignInModel::canSignInWithFirmKey() const {
    return !m_busy && InputText::characterCount(m_phone) >= kPhoneMinimum &&
           InputText::characterCount(m_firmKey) >= kFirmKeyMinimum;
}

std::optional<QString> SignInModel::firmKeyHint() const {
    const qsizetype typed = InputText::characterCount(m_firmKey);
    if (typed == 0 || typed >= kFirmKeyMinimum)
        return std::nullopt;
    return kFirmKeyHint;
}

void SignInModel::switchMode(Mode target) {
    if (m_account) {
        m_account->setAwaitingCode(false);
        m_account->setPendingPhone(std::nullopt);
        m_account->setStatusMessage(std::nullopt);
    }
    setMode(target);
}

void SignInModel::startBusyTask(std::function<QCoro::Task<>(AuthController&)> operation) {
    setBusy(true);
    [](QPointer<SignInModel> self, QPointer<AuthController> account,
       std::function<QCoro::Task<>(AuthController&)> operation) -> QCoro::Task<> {
        if (account)
            co_await operation(*account);
        if (self)
            self->setBusy(false);
    }(this, m_account, std::move(operation));
}

void SignInModel::submitEmail() {
    const QString email = InputText::trimmedHorizontally(m_email);
    if (!email.contains(QLatin1Char('@')) || m_password.isEmpty() || m_busy)
        return;
    const QString password = m_password;
    if (m_mode == Mode::Register) {
        const QString fullName = m_fullName;
        startBusyTask([fullName, email, password](AuthController& account) {
            return account.registerAccount(fullName, email, password);
        });
    } else {
        startBusyTask([email, password](AuthController& account) { return account.signIn(email, password); });
    }
}

void SignInModel::forgotPassword() {
    setResetEmail(m_email);
    setShowReset(true);
}

void SignInModel::sendResetLink() {
    const QString email = InputText::trimmedHorizontally(m_resetEmail);
    if (email.isEmpty() || !m_account)
        return;
    [](QPointer<AuthController> account, QString email) -> QCoro::Task<> {
        if (account)
            co_await account->sendPasswordReset(email);
    }(m_account, email);
}

void SignInModel::requestCode() {
    const QString phone = InputText::trimmedHorizontally(m_phone);
    startBusyTask([phone](AuthController& account) { return account.sendCode(phone); });
}

void SignInModel::submitCode() {
    const QString code = InputText::trimmedHorizontally(m_code);
    startBusyTask([code](AuthController& account) { return account.verifyCode(code); });
}

void SignInModel::useDifferentNumber() {
    if (m_account) {
        m_account->setAwaitingCode(false);
        m_account->setPendingPhone(std::nullopt);
        m_account->setStatusMessage(std::nullopt);
    }
    setCode(QString());
}

void SignInModel::submitFirmKey() {
    const QString phone = InputText::trimmedHorizontally(m_phone);
    const QString key = m_firmKey; // as saved, untrimmed
    startBusyTask([phone, key](AuthController& account) { return account.signInWithFirmKey(phone, key); });
}
