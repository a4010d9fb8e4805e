#include "SignedInRoot.h"

#include "documents/DocumentsColumn.h"
#include "library/ReaderModel.h"
#include "reader/ReaderDetail.h"
#include "reader/ReaderPaneFactory.h"
#include "shell/ModeScreens.h"
#include "shell/ReaderShell.h"
#include "shell/ReaderShellState.h"
#include "signin/AuthController.h"
#include "signin/PhoneNumberText.h"

#include <QVBoxLayout>

QString SignedInRoot::accountLabel(const AuthController& auth) {
    if (auth.displayName())
        return *auth.displayName();
    if (auth.emailAddress())
        return *auth.emailAddress();
    if (auth.phoneNumber())
        return PhoneNumberText::display(*auth.phoneNumber());
    return QStringLiteral("Signed in");
}

namespace {

// The backend takes the changes only while the session lasts: push first, then sign out.
QCoro::Task<> pushThenSignOut(QPointer<ReaderModel> model, QPointer<AuthController> auth) {
    if (model && model->hasUnpushedWorkspaceChanges())
        co_await model->pushWorkspaces(SignedInRoot::kSignOutPushLimit);
    if (auth)
        auth->signOut();
}

} // namespace

ShellAccount SignedInRoot::shellAccount(AuthController* auth, ReaderModel* model) {
    ShellAccount account;
    account.accountLabel = accountLabel(*auth);
    account.emailVerificationPending = auth->needsEmailVerification();
    QPointer<AuthController> weak(auth);
    account.onSignOut = [weak, model = QPointer<ReaderModel>(model)] {
        pushThenSignOut(model, weak);
    };
    account.onAccountDeleted = [weak] {
        if (weak)
            weak->signOutDeletedAccount();
    };
    account.onResendVerification = [weak] {
        if (weak)
            weak->resendVerification();
    };
    account.onCheckVerification = [weak]() -> QCoro::Task<bool> {
        return [](QPointer<AuthController> auth) -> QCoro::Task<bool> {
            if (!auth)
                co_return false;
            co_return co_await auth->reloadUser();
        }(weak);
    };
    return account;
}

SignedInRoot::SignedInRoot(ReaderModel* model, AuthController* auth, AppearanceSetting* appearance,
                           std::shared_ptr<Settings> settings, std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_model(model) {
    ReaderShellState::Environment environment;
    environment.settings = settings;
    environment.appearance = appearance;
    environment.clock = std::move(clock);
    m_state = new ReaderShellState(model, auth ? shellAccount(auth, model) : ShellAccount{},
                                   std::move(environment), this);
    m_shell = new ReaderShell(m_state, this);
    m_shell->setDocumentsColumn(new DocumentsColumn(m_state));
    m_shell->setReadingPaneFactory(ReaderPaneFactory::make(*m_state, m_state->sharedSettings()),
                                   ReaderDetail::iconShapes());
    ModeScreens::install(*m_shell);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    if (auth) {
        for (auto signal :
             {&AuthController::displayNameChanged, &AuthController::emailAddressChanged,
              &AuthController::phoneNumberChanged, &AuthController::needsEmailVerificationChanged})
            connect(auth, signal, this, [this] {
                if (m_auth)
                    m_state->setAccount(shellAccount(m_auth, m_model));
            });
    }
}
