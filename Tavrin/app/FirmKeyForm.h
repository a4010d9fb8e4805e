#pragma once

#include <QWidget>

class FlatButton;
class SignInLineEdit;
class SignInModel;
class ToneLabel;

// The firm access-key form: phone (shared with the phone form, never locked), the masked key,
// "Sign in" and "Use email instead". The key is filled in from the keyring when the screen opens
// and written back on every edit.
class FirmKeyForm : public QWidget {
    Q_OBJECT

public:
    explicit FirmKeyForm(SignInModel* model, QWidget* parent = nullptr);

    SignInLineEdit* phoneField() const { return m_phone; }
    SignInLineEdit* keyField() const { return m_key; }
    FlatButton* signInButton() const { return m_signIn; }
    FlatButton* useEmailButton() const { return m_useEmail; }
    // Shown while a started key is too short to sign in with.
    ToneLabel* keyHint() const { return m_hint; }

    QWidget* firstFocus() const;
    // The field row an error is shown under: the key's.
    QWidget* errorAnchor() const { return m_keyRow; }

private:
    void refresh();

    SignInModel* m_model;
    SignInLineEdit* m_phone;
    SignInLineEdit* m_key;
    QWidget* m_keyRow;
    ToneLabel* m_hint;
    FlatButton* m_signIn;
    FlatButton* m_useEmail;
};
