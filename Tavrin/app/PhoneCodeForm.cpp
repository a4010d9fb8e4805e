/*
 * Builds the phone one-time-code form and keeps it in step with a SignInModel. Edits, Return
 * presses and clicks go one way into the model (setPhone, setCode, requestCode, submitCode,
 * useDifferentNumber, switchMode). Every model change comes back through refresh, which copies the
 * model's text into the fields and shows, enables or locks the widgets of the number or code
 * stage. m_wasAwaiting is updated at the end of each refresh, which lets refresh spot the moment
 * the model starts awaiting a code. The SignInForms helpers build the widgets this form shares
 * with the firm-key form.
 */
#include "PhoneCodeForm.h"

#include "SignInFieldRow.h"
#include "SignInPalette.h"
#include "signin/SignInModel.h"
#include "widgets/FlatButton.h"

#include <QVBoxLayout>

namespace {
constexpr int kItemSpacing = 16;
} // namespace

namespace SignInForms {

SignInLineEdit* makePhoneField() {
    auto* field = new SignInLineEdit;
    field->setPlaceholderText(QStringLiteral("+91\u2026"));
    field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    return field;
}

FlatButton* makePrimaryButton(const QString& title, QWidget* parent) {
    return new FlatButton(
        title, FlatButton::prominent(SignInPalette::actionBlue(), designFont(15, QFont::DemiBold), 44),
        parent);
}

FlatButton* makeUseEmailButton(QWidget* parent) {
    auto* button = new FlatButton(QStringLiteral("Use email instead"), FlatButton::Look(), parent);
    // The look is given as a function of a QPalette rather than a fixed value, so the text colour
    // is derived from whatever palette setLook passes in.
    button->setLook([](const QPalette& look) {
        return FlatButton::plain(SignInPalette::actionText(look), designFont(13.5));
    });
    return button;
}

} // namespace SignInForms

PhoneCodeForm::PhoneCodeForm(SignInModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    // No margins, so the form's edges are set by whatever contains it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kItemSpacing);

    m_phone = SignInForms::makePhoneField();
    auto* phoneRow = new SignInFieldRow(QStringLiteral("Phone"), m_phone, this);
    // Kept as a plain QWidget because errorAnchor only needs it as a place to show an error under.
    m_phoneRow = phoneRow;
    m_send = SignInForms::makePrimaryButton(QStringLiteral("Send code"), this);

    m_code = new SignInLineEdit;
    // Six bullet characters, one for each digit the code is expected to have.
    m_code->setPlaceholderText(QString(6, QChar(0x2022)));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_codeRow = new SignInFieldRow(QStringLiteral("6-digit code"), m_code, this);
    // A doubled "&&" shows as a single "&" on the button; a lone "&" would mark the next letter as
    // a mnemonic.
    m_verify = SignInForms::makePrimaryButton(QStringLiteral("Verify && sign in"), this);
    m_differentNumber = new FlatButton(QStringLiteral("Use a different number"), FlatButton::Look(), this);
    m_differentNumber->setLook([](const QPalette& look) {
        return FlatButton::plain(SignInPalette::actionText(look), textStyleFont(TextStyle::Footnote));
    });
    m_useEmail = SignInForms::makeUseEmailButton(this);

    layout->addWidget(phoneRow);
    layout->addWidget(m_send);
    layout->addWidget(m_codeRow);
    layout->addWidget(m_verify);
    layout->addWidget(m_differentNumber, 0, Qt::AlignLeft);
    layout->addSpacing(16);
    layout->addWidget(m_useEmail, 0, Qt::AlignLeft);

    // The Tab chain follows the visual order; Qt skips hidden widgets, so each stage tabs only
    // through what it shows.
    setTabOrder(m_phone, m_send);
    setTabOrder(m_send, m_code);
    setTabOrder(m_code, m_verify);
    setTabOrder(m_verify, m_differentNumber);
    setTabOrder(m_differentNumber, m_useEmail);

    // textEdited fires only on the user's edits, not on setText, so refresh writing the model's
    // value back into the field does not call the setter again.
    connect(m_phone, &QLineEdit::textEdited, model, &SignInModel::setPhone);
    connect(m_code, &QLineEdit::textEdited, model, &SignInModel::setCode);
    connect(m_send, &QAbstractButton::clicked, model, &SignInModel::requestCode);
    // Return in a field does what the button under it does, when it could be pressed.
    connect(m_phone, &QLineEdit::returnPressed, model, [model] {
        if (model->canSendCode())
            model->requestCode();
    });
    connect(m_code, &QLineEdit::returnPressed, model, [model] {
        if (model->canVerifyCode())
            model->submitCode();
    });
    connect(m_verify, &QAbstractButton::clicked, model, &SignInModel::submitCode);
    connect(m_differentNumber, &QAbstractButton::clicked, model, &SignInModel::useDifferentNumber);
    // "Use email instead" switches the model to its Register mode.
    connect(m_useEmail, &QAbstractButton::clicked, model,
            [model] { model->switchMode(SignInModel::Mode::Register); });
    connect(model, &SignInModel::changed, this, &PhoneCodeForm::refresh);
    // Run once now so the widgets match the model before any change arrives; m_wasAwaiting starts
    // false, so a form built while already awaiting focuses the code field only if it is visible.
    refresh();
}

QWidget* PhoneCodeForm::errorAnchor() const {
    // The error goes under the code row while a code is awaited, otherwise under the phone row.
    return m_model->awaitingCode() ? static_cast<QWidget*>(m_codeRow) : m_phoneRow;
}

QWidget* PhoneCodeForm::codeRow() const {
    return m_codeRow;
}

QWidget* PhoneCodeForm::firstFocus() const {
    // While awaiting the code, the code field; otherwise the phone field.
    return m_model->awaitingCode() ? static_cast<QWidget*>(m_code) : m_phone;
}

void PhoneCodeForm::refresh() {
    const bool awaiting = m_model->awaitingCode();
    // The model's text is copied in on every change, so a value the model sets itself also reaches
    // the fields.
    syncText(m_phone, m_model->phone());
    syncText(m_code, m_model->code());
    // Stage widgets first: a focused phone field that locks hands the focus on along the Tab chain.
    syncShown(m_send, !awaiting);
    syncShown(m_codeRow, awaiting);
    syncShown(m_verify, awaiting);
    syncShown(m_differentNumber, awaiting);
    // Enabled states come from the same predicates the Return handlers check, so Return and the
    // buttons agree.
    m_send->setEnabled(m_model->canSendCode());
    m_verify->setEnabled(m_model->canVerifyCode());
    m_phone->setEnabled(m_model->phoneEditable());
    // Once the code is sent, the caret waits in the code field.
    if (awaiting && !m_wasAwaiting && isVisible())
        m_code->setFocus(Qt::OtherFocusReason);
    // Updated even while the form is hidden, so a form that was hidden when the code was requested
    // does not grab focus on a later refresh.
    m_wasAwaiting = awaiting;
}
