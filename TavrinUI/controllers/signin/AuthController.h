#pragma once

#include "auth/AuthService.h"
#include "auth/SecretStore.h"
#include "core/BackendContext.h"
#include "core/Result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class Settings;

// The one account object of the program: mirrors who the authentication service says is signed
// in, holds the state the root view routes on and the fields of the sign-in flows, runs the
// sign-in operations (email and password, phone one-time code, firm access key), provides the ID
// token of every backend request, and signs out. GUI thread only.
//
// Every field notifies through its own change signal, and only when its value really changes.
// No operation fails to its caller: outcomes are sentences in statusMessage().
//
// Settings: "authMethod" ("email" or "phone"; absent counts as "phone") and
// "signedInPhone". The firm access key is kept in the SecretStore (the system keyring), never
// in plain settings.
class AuthController : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(std::optional<QString> uid READ uid NOTIFY uidChanged)
    Q_PROPERTY(std::optional<QString> phoneNumber READ phoneNumber NOTIFY phoneNumberChanged)
    Q_PROPERTY(std::optional<QString> emailAddress READ emailAddress NOTIFY emailAddressChanged)
    Q_PROPERTY(std::optional<QString> displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(bool needsEmailVerification READ needsEmailVerification NOTIFY needsEmailVerificationChanged)
    Q_PROPERTY(bool awaitingCode READ awaitingCode WRITE setAwaitingCode NOTIFY awaitingCodeChanged)
    Q_PROPERTY(std::optional<QString> statusMessage READ statusMessage WRITE setStatusMessage NOTIFY
                   statusMessageChanged)
    Q_PROPERTY(std::optional<QString> pendingPhone READ pendingPhone WRITE setPendingPhone NOTIFY
                   pendingPhoneChanged)

public:
    enum class State { unknown, signedOut, signedIn };
    Q_ENUM(State)

    static constexpr auto kAuthMethodKey = "authMethod";
    static constexpr auto kSignedInPhoneKey = "signedInPhone";
    // Where the firm access key is kept in the secret store.
    static constexpr auto kFirmKeySecret = "firm-access-key";
    static constexpr int kRequestTimeoutMs = 60'000;

    // Restores the phone number from "signedInPhone", registers the sign-in state listener with
    // `service` and starts reloading the current user once the service has read its stored
    // session. `backendBaseURL`: the backend origin of the phone sign-in requests. `settings`:
    // not owned; nullptr: the program's settings file. `service` must outlive this object
    // or be destroyed with it.
    AuthController(AuthService& service, std::shared_ptr<SecretStore> secrets, QUrl backendBaseURL,
                   Settings* settings = nullptr, QObject* parent = nullptr);
    ~AuthController() override;

    State state() const { return m_state; }
    const std::optional<QString>& uid() const { return m_uid; }
    const std::optional<QString>& phoneNumber() const { return m_phoneNumber; }
    const std::optional<QString>& emailAddress() const { return m_emailAddress; }
    const std::optional<QString>& displayName() const { return m_displayName; }
    bool needsEmailVerification() const { return m_needsEmailVerification; }
    bool awaitingCode() const { return m_awaitingCode; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    // Whether the status says something went wrong (the screen shows it by its field, in the error
    // colour) rather than how something went; read with statusMessageChanged.
    bool statusIsError() const { return m_statusIsError; }
    const std::optional<QString>& pendingPhone() const { return m_pendingPhone; }

    // The sign-in screen sets these when it switches between its forms.
    void setAwaitingCode(bool awaiting);
    void setStatusMessage(const std::optional<QString>& message);
    void setStatusError(const QString& message);
    void setPendingPhone(const std::optional<QString>& phone);

    // Email and password. registerAccount trims the display name (an empty result sets none).
    QCoro::Task<> registerAccount(QString displayName, QString email, QString password);
    QCoro::Task<> signIn(QString email, QString password);
    QCoro::Task<> sendPasswordReset(QString email);
    QCoro::Task<> resendVerification();

    // Phone one-time code: sendCode opens the code field whatever the outcome; verifyCode trims
    // spaces and tabs (not line breaks) from the code and uses the number the code was sent to.
    QCoro::Task<> sendCode(QString phone);
    QCoro::Task<> verifyCode(QString code);
    // Firm access key; the phone number and the key are sent as given.
    QCoro::Task<> signInWithFirmKey(QString phone, QString key);

    // POST of a JSON object of texts to `path` under the backend origin, without a bearer token;
    // the reply's members whatever the status (none when the body is not a JSON object), or the
    // description of a transport failure.
    QCoro::Task<Result<QJsonObject, QString>> postJSON(QString path, QMap<QString, QString> body);

    // Whether the current user's address is verified after reloading the user (false when
    // nobody is signed in). A failed reload refreshes the fields from the last known record.
    QCoro::Task<bool> reloadUser();
    // Drops the user and the tokens at once and clears the account fields; settings stay.
    void signOut();
    // Whether a sign-in is kept for the next start (false: this computer has no keyring, and the
    // sign-in lasts until the program closes).
    bool keepsSignInAfterExit() const { return !m_service || m_service->keepsSessionAfterExit(); }
    // After the backend deleted the account: forgets the phone number kept for the next start
    // ("signedInPhone"), so that nothing of the account is shown again.
    void forgetDeletedAccount();
    // After the backend deleted the account: forgets it, signs out and says on the sign-in screen
    // that the deletion is done (kAccountDeletedMessage), so that the screen does not read as a
    // plain sign-out.
    void signOutDeletedAccount();
    static inline const QString kAccountDeletedMessage =
        QStringLiteral("Your account and its data have been deleted.");

    // The ID token for the backend, or nothing: nobody signed in; an account that signed in by
    // email and has not verified its address; the service gave none; or the user changed or
    // signed out while it was fetched.
    QCoro::Task<std::optional<QString>> idToken();
    // The provider handed to the library model; it holds this object weakly.
    TokenProvider tokenProvider();

    // The firm access key last entered: the value stored in this process, else the keyring's
    // (empty when none). Storing an empty key removes it.
    QCoro::Task<QString> storedFirmKey();
    void storeFirmKey(const QString& key);

    // needsEmailVerification becomes true exactly when "authMethod" is "email", the address is
    // present and not verified.
    void refreshVerificationFlag(const std::optional<QString>& email, bool verified);

Q_SIGNALS:
    void stateChanged();
    void uidChanged();
    void phoneNumberChanged();
    void emailAddressChanged();
    void displayNameChanged();
    void needsEmailVerificationChanged();
    void awaitingCodeChanged();
    void statusMessageChanged();
    void pendingPhoneChanged();

private:
    void setStatus(const std::optional<QString>& message, bool error);
    struct JsonReply {
        int status = 0;
        QJsonObject members;
    };

    void applyUser(const std::optional<AuthUser>& user);
    QCoro::Task<> reloadWhenRestored();
    QCoro::Task<Result<JsonReply, QString>> sendJSON(QString path, QMap<QString, QString> body);
    // Signs in with a token the backend issued for a phone number (code or firm key) and, on
    // success, remembers the number; a failure goes to the status line.
    QCoro::Task<bool> signInWithBackendToken(QString customToken, QString phone);
    QCoro::Task<> saveFirmKey();
    QString authMethod() const;
    void writeSetting(const char* key, const QString& value);

    void setState(State state);
    void setUid(const std::optional<QString>& uid);
    void setPhoneNumber(const std::optional<QString>& phone);
    void setEmailAddress(const std::optional<QString>& email);
    void setDisplayName(const std::optional<QString>& name);
    void setNeedsEmailVerification(bool needs);

    QPointer<AuthService> m_service;
    std::shared_ptr<SecretStore> m_secrets;
    QUrl m_backendBaseURL;
    std::unique_ptr<Settings> m_ownSettings;
    Settings* m_settings;

    State m_state = State::unknown;
    std::optional<QString> m_uid;
    std::optional<QString> m_phoneNumber;
    std::optional<QString> m_emailAddress;
    std::optional<QString> m_displayName;
    bool m_needsEmailVerification = false;
    bool m_awaitingCode = false;
    std::optional<QString> m_statusMessage;
    bool m_statusIsError = false;
    std::optional<QString> m_pendingPhone;
    AuthService::ListenerHandle m_listener = 0;

    std::optional<QString> m_firmKey; // entered in this process
    bool m_firmKeySaving = false;
    bool m_firmKeyDirty = false;
};
