#include "RootView.h"

#include "LaunchSplash.h"
#include "SignInView.h"
#include "SignedInRoot.h"
#include "appearance/AppearanceSetting.h"
#include "appearance/ColorSchemeSource.h"
#include "appearance/WindowAppearance.h"
#include "library/ReaderModel.h"
#include "signin/AuthController.h"

#include <QShowEvent>
#include <QStackedLayout>
#include <chrono>

RootView::RootView(AuthController* auth, ReaderModel* model, AppearanceSetting* appearance,
                   ColorSchemeSource* colorScheme, std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_model(model), m_appearance(appearance), m_colorScheme(colorScheme),
      m_clock(clock ? std::move(clock) : Clock::system()) {
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (m_auth) {
        connect(m_auth, &AuthController::stateChanged, this, &RootView::route);
        connect(m_auth, &AuthController::uidChanged, this, &RootView::route);
    }
    if (m_appearance)
        connect(m_appearance, &AppearanceSetting::valueChanged, this, &RootView::applyAppearance);
    if (m_colorScheme)
        connect(m_colorScheme, &ColorSchemeSource::preferenceChanged, this, [this] {
            if (!m_appearance || m_appearance->mode() == AppearanceMode::FollowSystem)
                applyAppearance();
        });
    // The splash is built when the view is first shown while the account state is still unknown: the
    // program shows its window only once the state is known, unless that takes a while.
    route();
}

LaunchSplash* RootView::splash() const {
    return qobject_cast<LaunchSplash*>(m_current.data());
}
SignInView* RootView::signInView() const {
    return qobject_cast<SignInView*>(m_current.data());
}
SignedInRoot* RootView::signedInRoot() const {
    return qobject_cast<SignedInRoot*>(m_current.data());
}

void RootView::route() {
    if (!m_auth)
        return;
    switch (m_auth->state()) {
    case AuthController::State::unknown:
        if (m_content != Content::Splash)
            replaceContent(new LaunchSplash, Content::Splash);
        break;
    case AuthController::State::signedOut:
        // Made inside this view, so that it is built once for the window's width (alone, it would
        // see its own default width, build the narrow layout, and build again when shown).
        if (m_content != Content::SignIn)
            replaceContent(new SignInView(m_auth, this), Content::SignIn);
        break;
    case AuthController::State::signedIn:
        // While a sign-out clears the fields one by one the state may still read signed in
        // without a user; that passing moment is not an account to switch to.
        if (!m_auth->uid())
            break;
        if (m_model)
            m_model->setAccount(m_auth->uid());
        if (m_content != Content::SignedIn)
            replaceContent(new SignedInRoot(m_model, m_auth, m_appearance, nullptr, m_clock),
                           Content::SignedIn);
        break;
    }
}

void RootView::replaceContent(QWidget* content, Content kind) {
    QPointer<QWidget> old = m_current;
    m_current = content;
    m_content = kind;
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    if (old) {
        // The old content may be running the code that led here (a sign-out from its own button).
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

void RootView::applyAppearance() {
    ++m_applications;
    WindowAppearance::apply(m_appearance ? m_appearance->mode() : AppearanceMode::FollowSystem,
                            m_colorScheme);
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (m_content == Content::Splash && !m_current)
        replaceContent(new LaunchSplash, Content::Splash);
    WindowAppearance::applyMinimumSize();
    applyAppearance();
    reapplySchedule(this, m_clock);
}

QCoro::Task<> RootView::reapplySchedule(QPointer<RootView> view, std::shared_ptr<Clock> clock) {
    using namespace std::chrono_literals;
    for (const auto delay : {50ms, 250ms, 800ms}) {
        co_await clock->sleep(delay);
        if (!view)
            co_return;
        view->applyAppearance();
    }
}
