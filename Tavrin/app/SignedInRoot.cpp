#include "SignedInRoot.h"

#include "AuthController.h"
#include "BrandAssets.h"
#include "account/DeleteAccountView.h"
#include "account/LocalAccountData.h"
#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "library/ReaderModel.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QString SignedInRoot::accountLabel(const AuthController& auth) {
    if (auth.displayName())
        return *auth.displayName();
    if (auth.emailAddress())
        return *auth.emailAddress();
    if (auth.phoneNumber())
        return *auth.phoneNumber();
    return QStringLiteral("Signed in");
}

ShellAccountArguments SignedInRoot::shellArguments(AuthController* auth) {
    ShellAccountArguments arguments;
    arguments.accountLabel = accountLabel(*auth);
    arguments.emailVerificationPending = auth->needsEmailVerification();
    QPointer<AuthController> weak(auth);
    arguments.onSignOut = [weak] {
        if (weak)
            weak->signOut();
    };
    arguments.onResendVerification = [weak] {
        if (weak)
            weak->resendVerification();
    };
    arguments.onCheckVerification = [weak]() -> QCoro::Task<bool> {
        return [](QPointer<AuthController> auth) -> QCoro::Task<bool> {
            if (!auth)
                co_return false;
            co_return co_await auth->reloadUser();
        }(weak);
    };
    return arguments;
}

SignedInRoot::SignedInRoot(ReaderModel* model, AuthController* auth, QWidget* parent)
    : QWidget(parent), m_model(model), m_auth(auth) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);

    auto* logo = new QLabel(this);
    logo->setPixmap(BrandAssets::brandLogo(48, devicePixelRatioF()));
    auto* signedInAs = new ToneLabel(QStringLiteral("Signed in as"), ToneLabel::Tone::Secondary, this);
    signedInAs->setFont(textStyleFont(TextStyle::Subheadline));
    m_label = new ToneLabel(QString(), ToneLabel::Tone::Primary, this);
    m_label->setFont(designFont(22, QFont::DemiBold));

    m_verification = new QWidget(this);
    // A wrapped label in a centred item gets only its narrow size hint unless its width is fixed.
    m_verification->setFixedWidth(400);
    auto* verificationLayout = new QVBoxLayout(m_verification);
    verificationLayout->setContentsMargins(0, 8, 0, 8);
    m_verificationText = new ToneLabel(QString(), ToneLabel::Tone::Secondary, m_verification);
    m_verificationText->setFont(textStyleFont(TextStyle::Footnote));
    m_verificationText->setWordWrap(true);
    m_verificationText->setAlignment(Qt::AlignCenter);
    auto* verificationButtons = new QHBoxLayout;
    auto* resend = new QPushButton(QStringLiteral("Resend link"), m_verification);
    auto* check = new QPushButton(QStringLiteral("I've verified"), m_verification);
    verificationButtons->addStretch(1);
    verificationButtons->addWidget(resend);
    verificationButtons->addWidget(check);
    verificationButtons->addStretch(1);
    verificationLayout->addWidget(m_verificationText);
    verificationLayout->addLayout(verificationButtons);

    auto* buttons = new QHBoxLayout;
    m_signOut = new QPushButton(QStringLiteral("Sign Out"), this);
    m_deleteAccount = new QPushButton(QStringLiteral("Delete Account…"), this);
    QPalette destructive = m_deleteAccount->palette();
    destructive.setColor(QPalette::ButtonText, AdaptiveColor::systemRed(palette()));
    m_deleteAccount->setPalette(destructive);
    for (QPushButton* button : {m_signOut, m_deleteAccount})
        button->setMinimumSize(120, 32);
    buttons->addStretch(1);
    buttons->addWidget(m_signOut);
    buttons->addWidget(m_deleteAccount);
    buttons->addStretch(1);

    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(signedInAs, 0, Qt::AlignHCenter);
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    layout->addWidget(m_verification, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(m_signOut, &QPushButton::clicked, this, [this] {
        if (m_auth)
            shellArguments(m_auth).onSignOut();
    });
    connect(m_deleteAccount, &QPushButton::clicked, this, &SignedInRoot::showDeleteAccount);
    connect(resend, &QPushButton::clicked, this, [this] {
        if (m_auth)
            shellArguments(m_auth).onResendVerification();
    });
    connect(check, &QPushButton::clicked, this, [this] {
        if (m_auth)
            shellArguments(m_auth).onCheckVerification();
    });
    if (auth) {
        for (auto signal :
             {&AuthController::displayNameChanged, &AuthController::emailAddressChanged,
              &AuthController::phoneNumberChanged, &AuthController::needsEmailVerificationChanged,
              &AuthController::statusMessageChanged})
            connect(auth, signal, this, &SignedInRoot::refresh);
    }
    refresh();
}

DeleteAccountView* SignedInRoot::deleteAccountSheet() const {
    return m_sheet;
}

void SignedInRoot::refresh() {
    if (!m_auth)
        return;
    const ShellAccountArguments arguments = shellArguments(m_auth);
    m_label->setText(arguments.accountLabel.value_or(QString()));
    m_verification->setVisible(arguments.emailVerificationPending);
    QString note = QStringLiteral("Verify your email address to sync with the backend.");
    if (const auto& status = m_auth->statusMessage())
        note += QLatin1Char('\n') + *status;
    m_verificationText->setText(note);
}

void SignedInRoot::showDeleteAccount() {
    if (m_sheet)
        return;
    QPointer<ReaderModel> model = m_model;
    QPointer<AuthController> auth = m_auth;
    const std::optional<BackendContext> backend = model ? model->backendContext() : std::nullopt;
    auto onDeleted = [model, auth] {
        if (model)
            LocalAccountData::erase(*model);
        if (auth)
            shellArguments(auth).onSignOut();
    };
    m_sheet = new DeleteAccountView(backend, onDeleted, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}
