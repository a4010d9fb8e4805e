#pragma once

#include <QWidget>

class ClickableLabel;
class FlatButton;
class QLabel;
class SignInFieldRow;
class SignInLineEdit;
class SignInModel;
class ToneLabel;

// The email form of the sign-in screen (modes "sign in" and "register"): full name (register
// only), email, password with "Forgot?" (sign in) or its hint (register), the submit button, the
// "OR" divider, the mobile-number button with its note, and the line that switches between
// signing in and registering. Return in the password field submits; in the other fields it does
// nothing.
class EmailSignInForm : public QWidget {
    Q_OBJECT

public:
    explicit EmailSignInForm(SignInModel* model, QWidget* parent = nullptr);

    SignInLineEdit* fullNameField() const { return m_fullName; }
    SignInLineEdit* emailField() const { return m_email; }
    SignInLineEdit* passwordField() const { return m_password; }
    FlatButton* submitButton() const { return m_submit; }
    FlatButton* forgotButton() const { return m_forgot; }
    FlatButton* mobileButton() const { return m_mobile; }
    ClickableLabel* modeLink() const { return m_modeLink; }
    QWidget* fullNameRow() const;
    QLabel* passwordHint() const;

    // The first and last widgets of the form in the Tab chain.
    QWidget* firstFocus() const;
    // The field row an error of this form is shown under.
    QWidget* errorAnchor() const { return m_passwordRow; }
    QWidget* lastFocus() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    SignInModel* m_model;
    SignInFieldRow* m_fullNameRow;
    QWidget* m_passwordRow = nullptr;
    SignInLineEdit* m_fullName;
    SignInLineEdit* m_email;
    SignInLineEdit* m_password;
    FlatButton* m_forgot;
    ToneLabel* m_hint;
    FlatButton* m_submit;
    FlatButton* m_mobile;
    ClickableLabel* m_modeLink = nullptr;
};
