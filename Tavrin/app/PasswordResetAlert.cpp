/*
 * A window-modal dialog that asks for the email to send a reset link to. The field starts from the
 * model's reset email and writes edits back to it. Every way of closing the dialog goes through
 * done, which clears the model's reset flag and sends the link only when the dialog is accepted.
 */
#include "PasswordResetAlert.h"

#include "design/DesignFont.h"
#include "signin/SignInModel.h"
#include "widgets/ToneLabel.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PasswordResetAlert::PasswordResetAlert(SignInModel* model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setWindowTitle(QStringLiteral("Reset password"));
    // Window-modal, so it blocks only its parent window.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(8);
    auto* title = new ToneLabel(QStringLiteral("Reset password"), ToneLabel::Tone::Primary, this);
    title->setFont(textStyleFont(TextStyle::Headline));
    title->setAlignment(Qt::AlignHCenter);
    auto* message = new ToneLabel(QStringLiteral("We'll email you a link to set a new password."),
                                  ToneLabel::Tone::Secondary, this);
    message->setFont(textStyleFont(TextStyle::Footnote));
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Email"));
    // Starts from the model's value; user edits go back through textEdited.
    m_field->setText(model->resetEmail());
    m_field->setMinimumHeight(30);

    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_send = buttons->addButton(QStringLiteral("Send reset link"), QDialogButtonBox::AcceptRole);
    // The default button, so Return in the field sends the link.
    m_send->setDefault(true);

    layout->addWidget(title);
    layout->addWidget(message);
    layout->addSpacing(6);
    layout->addWidget(m_field);
    layout->addSpacing(8);
    layout->addWidget(buttons);

    connect(m_field, &QLineEdit::textEdited, model, &SignInModel::setResetEmail);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// done is reached from Send, Cancel, Escape and closing the window, so the reset flag is cleared
// on every way out, and the link is sent before the dialog closes.
void PasswordResetAlert::done(int result) {
    // With no model, the dialog only closes.
    if (m_model) {
        m_model->setShowReset(false);
        if (result == QDialog::Accepted)
            m_model->sendResetLink();
    }
    QDialog::done(result);
}
