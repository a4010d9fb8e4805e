#pragma once

#include <QWidget>
#include <optional>

class ActivitySpinner;
class EmailSignInForm;
class FirmKeyForm;
class PhoneCodeForm;
class QLabel;
class SignInModel;
class ToneLabel;

// The form side of the sign-in screen for one layout: (compact: the logo row), the header and
// subtitle of the mode, the mode's form, the progress indicator while busy, the account's status
// line when it has one, the privacy note and the version line. Elements that are not shown take
// no space, their spacing included.
class SignInFormColumn : public QWidget {
    Q_OBJECT

public:
    SignInFormColumn(SignInModel* model, bool compact, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }
    EmailSignInForm* emailForm() const { return m_email; }
    // Built when first asked for (or when their mode first comes).
    PhoneCodeForm* phoneForm();
    FirmKeyForm* firmForm();
    QLabel* headerLabel() const;
    QLabel* subtitleLabel() const;
    QLabel* statusLabel() const;
    // Shown only without a keyring: the sign-in lasts until the program closes.
    QLabel* keyringLabel() const;
    QLabel* privacyLabel() const;
    QLabel* versionLabel() const;
    QWidget* busyIndicator() const;
    QWidget* compactLogo() const { return m_logoRow; }

    // The first input of the shown form.
    QWidget* firstFocus() const;

private:
    void refresh();
    QWidget* currentErrorAnchor() const;
    // Moves the status under `anchor` (a field row of the shown form), or back below the forms.
    void placeStatus(QWidget* anchor);

    SignInModel* m_model;
    bool m_compact;
    QWidget* m_logoRow = nullptr;
    ToneLabel* m_header;
    ToneLabel* m_subtitle;
    EmailSignInForm* m_email;
    PhoneCodeForm* m_phone = nullptr;
    FirmKeyForm* m_firm = nullptr;
    QWidget* m_busyBox;
    ActivitySpinner* m_spinner;
    QWidget* m_statusBox;
    std::optional<int> m_shownMode; // the SignInModel::Mode whose form took the caret
    ToneLabel* m_status;
    ToneLabel* m_keyring;
    ToneLabel* m_privacy;
    ToneLabel* m_version;
};
