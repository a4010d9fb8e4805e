#pragma once

#include "AuthController.h"
#include "SignInMode.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// The state of one sign-in screen and what its forms do with it: the typed texts, the mode, the
// busy flag, the reset alert, the enabling rules of the buttons and the operations that start
// account requests. The screen's widgets show this state and forward edits to it; no widget
// is used here. One instance lives as long as its screen, so a screen shown anew (after a
// sign-out) starts from the initial values; only the firm access key is kept (in the keyring,
// through the account object).
//
// A request runs as a task that may outlive the screen: it holds this object and the account by
// QPointer and stops quietly when either is gone.
class SignInModel : public QObject {
    Q_OBJECT

public:
    using Mode = SignInMode;

    explicit SignInModel(AuthController* account, QObject* parent = nullptr);

    AuthController* account() const { return m_account; }

    Mode mode() const { return m_mode; }
    const QString& fullName() const { return m_fullName; }
    const QString& email() const { return m_email; }
    const QString& password() const { return m_password; }
    const QString& phone() const { return m_phone; }
    const QString& code() const { return m_code; }
    const QString& firmKey() const { return m_firmKey; }
    const QString& resetEmail() const { return m_resetEmail; }
    bool busy() const { return m_busy; }
    bool showReset() const { return m_showReset; }

    void setFullName(const QString& text);
    void setEmail(const QString& text);
    void setPassword(const QString& text);
    void setPhone(const QString& text);
    void setCode(const QString& text);
    // Every edit of the key is written back to the keyring at once.
    void setFirmKey(const QString& text);
    void setResetEmail(const QString& text);
    void setShowReset(bool shown);

    // The texts of the form column for the current mode.
    QString header() const;
    std::optional<QString> subtitle() const;
    static QString privacyNote();
    // Said once, quietly, in place of the promise to stay signed in, when this computer has no
    // keyring to keep the sign-in; nothing otherwise.
    std::optional<QString> keyringNotice() const;
    static inline const QString kNoKeyringNotice =
        QStringLiteral("This computer has no keyring, so you'll stay signed in only until Tavrin closes.");
    static QString versionLine();
    // The word for this machine in the subtitle and the privacy note.
    static inline const QString deviceWord = QStringLiteral("computer");

    // Enabling rules of the primary buttons (lengths in characters a person sees).
    bool canSubmitEmail() const;
    bool canSendCode() const;
    bool canVerifyCode() const;
    bool canSignInWithFirmKey() const;
    // Why the firm form's button stays off for the key typed so far: a started key that is too
    // short to be one (kFirmKeyHint); nothing otherwise.
    std::optional<QString> firmKeyHint() const;
    static inline const QString kFirmKeyHint = QStringLiteral("An access key has at least 10 characters.");
    // The phone form's number is locked while a code is awaited.
    bool phoneEditable() const;
    bool awaitingCode() const;

    // Clears the account's code flag, pending phone and status line, in that order, then sets the
    // mode. Typed texts and busy stay.
    void switchMode(Mode target);

    // Email form: the submit button and Return in the password field.
    void submitEmail();
    // "Forgot?": the reset alert opens with the email field's text exactly as typed.
    void forgotPassword();
    // The alert's "Send reset link": a blank address sends nothing. Does not use busy.
    void sendResetLink();

    // Phone form.
    void requestCode();
    void submitCode();
    void useDifferentNumber();

    // Firm form.
    void submitFirmKey();

Q_SIGNALS:
    // Any of the state above changed (emitted only on a real change).
    void changed();
    // The reset alert should open (showReset became true).
    void resetRequested();

private:
    void setBusy(bool busy);
    void setMode(Mode mode);
    // Sets busy, then runs operation in a task that clears busy when it returns.
    void startBusyTask(std::function<QCoro::Task<>(AuthController&)> operation);
    void loadStoredFirmKey();

    QPointer<AuthController> m_account;
    Mode m_mode = Mode::Register;
    QString m_fullName;
    QString m_email;
    QString m_password;
    QString m_phone = QStringLiteral("+91");
    QString m_code;
    QString m_firmKey;
    QString m_resetEmail;
    bool m_busy = false;
    bool m_showReset = false;
    bool m_firmKeyEdited = false;
};
