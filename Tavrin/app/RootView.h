#pragma once

#include "core/Clock.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

class AppearanceSetting;
class AuthController;
class ColorSchemeSource;
class LaunchSplash;
class QStackedLayout;
class ReaderModel;
class SignInView;
class SignedInRoot;

// The content of the program's window, following the account state: the launch splash while it is
// unknown (built when the view is shown in that state: the program shows its window once the state
// is known, unless that takes a while), a sign-in screen while nobody is signed in (a new one each
// time), and, once a user is signed in, the signed-in window, after switching the library to that
// user's account (on every evaluation; the library ignores the same account). Signing out does not
// switch the library.
//
// Each time it is shown it gives every scene window its minimum size and applies the stored
// appearance, then applies it again about 50, 300 and 1100 ms later; it applies it whenever the
// stored choice or, when following the system, the desktop's preference changes.
class RootView : public QWidget {
    Q_OBJECT

public:
    enum class Content { Splash, SignIn, SignedIn };

    RootView(AuthController* auth, ReaderModel* model, AppearanceSetting* appearance,
             ColorSchemeSource* colorScheme, std::shared_ptr<Clock> clock, QWidget* parent = nullptr);

    Content content() const { return m_content; }
    QWidget* currentContent() const { return m_current; }
    LaunchSplash* splash() const; // null until the view is shown while the state is unknown
    SignInView* signInView() const;
    SignedInRoot* signedInRoot() const;

    void applyAppearance();
    // How many times the appearance has been applied (the re-application schedule is tested by it).
    int appearanceApplications() const { return m_applications; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void route();
    void replaceContent(QWidget* content, Content kind);
    static QCoro::Task<> reapplySchedule(QPointer<RootView> view, std::shared_ptr<Clock> clock);

    QPointer<AuthController> m_auth;
    QPointer<ReaderModel> m_model;
    QPointer<AppearanceSetting> m_appearance;
    QPointer<ColorSchemeSource> m_colorScheme;
    std::shared_ptr<Clock> m_clock;
    QStackedLayout* m_stack;
    QPointer<QWidget> m_current;
    Content m_content = Content::Splash;
    int m_applications = 0;
};
