/*
 * Builds the firm access-key form: phone, a masked key with its hint, "Sign in", and a switch to
 * email. It keeps the form in step with SignInModel. Edits go to the model through textEdited, and
 * every changed signal runs refresh. refresh copies the phone and key back, enables "Sign in" only
 * when the model allows a firm-key sign-in, and shows the hint only while the model reports one.
 * The phone field and the buttons come from the SignInForms builders.
 */
#include "FirmKeyForm.h"

#include "PhoneCodeForm.h"
#include "SignInFieldRow.h"
#include "design/DesignFont.h"
#include "signin/SignInModel.h"
#include "widgets/FlatButton.h"
#include "widgets/ToneLabel.h"

#include <QVBoxLayout>

FirmKeyForm::FirmKeyForm(SignInModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    m_phone = SignInForms::makePhoneField();
    auto* phoneRow = new SignInFieldRow(QStringLiteral("Phone"), m_phone, this);
    m_key = new SignInLineEdit;
    m_key->setPlaceholderText(QStringLiteral("Issued by your chambers"));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    auto* keyRow = new SignInFieldRow(QStringLiteral("Firm access key"), m_key, this);
    m_keyRow = keyRow;
    // Says why "Sign in" stays off while a started key is too short.
    m_hint = new ToneLabel(SignInModel::kFirmKeyHint, ToneLabel::Tone::Secondary, keyRow);
    m_hint->setFont(designFont(11.5));
    // Hidden until refresh finds that the model has a firm-key hint.
    m_hint->hide();
    // Appended inside the key row's layout, so the hint sits under the key field.
    keyRow->layout()->addWidget(m_hint);
    m_signIn = SignInForms::makePrimaryButton(QStringLiteral("Sign in"), this);
    m_useEmail = SignInForms::makeUseEmailButton(this);

    layout->addWidget(phoneRow);
    layout->addWidget(keyRow);
    layout->addWidget(m_signIn);
    layout->addSpacing(16);
    layout->addWidget(m_useEmail, 0, Qt::AlignLeft);

    setTabOrder(m_phone, m_key);
    setTabOrder(m_key, m_signIn);
    setTabOrder(m_signIn, m_useEmail);

    connect(m_phone, &QLineEdit::textEdited, model, &SignInModel::setPhone);
    connect(m_key, &QLineEdit::textEdited, model, &SignInModel::setFirmKey);
    connect(m_signIn, &QAbstractButton::clicked, model, &SignInModel::submitFirmKey);
    // Return in the number goes on to the key; Return in the key signs in when it can.
    connect(m_phone, &QLineEdit::returnPressed, this, [this] { m_key->setFocus(Qt::TabFocusReason); });
    // Checked here because Return does not go through the disabled "Sign in" button, so a key that
    // cannot sign in yet does nothing.
    connect(m_key, &QLineEdit::returnPressed, model, [model] {
        if (model->canSignInWithFirmKey())
            model->submitFirmKey();
    });
    // "Use email instead" opens register mode, not sign-in.
    connect(m_useEmail, &QAbstractButton::clicked, model,
            [model] { model->switchMode(SignInModel::Mode::Register); });
    connect(model, &SignInModel::changed, this, &FirmKeyForm::refresh);
    refresh();
}

QWidget* FirmKeyForm::firstFocus() const {
    return m_phone;
}

void FirmKeyForm::refresh() {
    syncText(m_phone, m_model->phone());
    syncText(m_key, m_model->firmKey());
    m_signIn->setEnabled(m_model->canSignInWithFirmKey());
    syncShown(m_hint, m_model->firmKeyHint().has_value());
}
