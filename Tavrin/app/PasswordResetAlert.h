#pragma once

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class SignInModel;

// The small "Reset password" alert of the sign-in screen: one field (the model's reset address,
// edited in place), "Cancel" and "Send reset link". Either button closes it; Return sends, Escape
// cancels. It sends nothing itself: the model hands the trimmed address to the account.
class PasswordResetAlert : public QDialog {
    Q_OBJECT

public:
    PasswordResetAlert(SignInModel* model, QWidget* parent);

    QLineEdit* field() const { return m_field; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void done(int result) override;

private:
    QPointer<SignInModel> m_model;
    QLineEdit* m_field;
    QPushButton* m_send;
    QPushButton* m_cancel;
};
