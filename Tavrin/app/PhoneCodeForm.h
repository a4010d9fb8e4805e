#pragma once

#include <QWidget>

class FlatButton;
class SignInFieldRow;
class SignInLineEdit;
class SignInModel;

// The phone one-time-code form. Number stage: the phone field and "Send code". Code stage (while
// the account awaits a code): the phone field locked, the code field, "Verify & sign in" and "Use a
// different number". "Use email instead" in both stages.
class PhoneCodeForm : public QWidget {
    Q_OBJECT

public:
    explicit PhoneCodeForm(SignInModel* model, QWidget* parent = nullptr);

    SignInLineEdit* phoneField() const { return m_phone; }
    SignInLineEdit* codeField() const { return m_code; }
    FlatButton* sendButton() const { return m_send; }
    FlatButton* verifyButton() const { return m_verify; }
    FlatButton* differentNumberButton() const { return m_differentNumber; }
    FlatButton* useEmailButton() const { return m_useEmail; }
    QWidget* codeRow() const;

    QWidget* firstFocus() const;
    // The field row an error is shown under: the code's once it is awaited, else the number's.
    QWidget* errorAnchor() const;

private:
    void refresh();

    SignInModel* m_model;
    SignInLineEdit* m_phone;
    SignInFieldRow* m_codeRow;
    QWidget* m_phoneRow;
    SignInLineEdit* m_code;
    FlatButton* m_send;
    FlatButton* m_verify;
    FlatButton* m_differentNumber;
    FlatButton* m_useEmail;
    bool m_wasAwaiting = false;
};

// Helpers shared by the phone and firm-key forms.
namespace SignInForms {
// The phone field of both forms: placeholder "+91…".
SignInLineEdit* makePhoneField();
// The primary button: 15 points semibold on the action blue, full width, 44 points high.
FlatButton* makePrimaryButton(const QString& title, QWidget* parent);
// "Use email instead": plain, 13.5 points, action blue.
FlatButton* makeUseEmailButton(QWidget* parent);
} // namespace SignInForms
