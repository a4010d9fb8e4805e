#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AuthController;
class DeleteAccountView;
class QLabel;
class QPushButton;
class ReaderModel;

// What the signed-in window hands the main window shell: the account label and the account
// actions, read from the account object each time they are built.
struct ShellAccountArguments {
    std::optional<QString> accountLabel;
    std::function<void()> onSignOut;
    bool emailVerificationPending = false;
    // Starts sending the verification mail again and returns at once.
    std::function<void()> onResendVerification;
    // Reloads the user: true when the address is verified now.
    std::function<QCoro::Task<bool>()> onCheckVerification;
};

// The signed-in window. Until the main window shell exists it shows the account label, the
// email-verification note with its actions when the address still needs verifying, "Sign Out" and
// "Delete Account…". Deleting the account, once the backend has accepted it, removes the account's
// files from this machine and signs out.
class SignedInRoot : public QWidget {
    Q_OBJECT

public:
    SignedInRoot(ReaderModel* model, AuthController* auth, QWidget* parent = nullptr);

    // Display name if present, else email address, else phone number, else "Signed in". Only
    // presence counts: an empty display name gives an empty label.
    static QString accountLabel(const AuthController& auth);
    static ShellAccountArguments shellArguments(AuthController* auth);

    QLabel* accountLabelWidget() const { return m_label; }
    QPushButton* signOutButton() const { return m_signOut; }
    QPushButton* deleteAccountButton() const { return m_deleteAccount; }
    QWidget* verificationNote() const { return m_verification; }
    // The open deletion sheet, if any.
    DeleteAccountView* deleteAccountSheet() const;

    // "Delete Account…": a new sheet each time.
    void showDeleteAccount();

private:
    void refresh();

    QPointer<ReaderModel> m_model;
    QPointer<AuthController> m_auth;
    QLabel* m_label;
    QWidget* m_verification;
    QLabel* m_verificationText;
    QPushButton* m_signOut;
    QPushButton* m_deleteAccount;
    QPointer<DeleteAccountView> m_sheet;
};
