#include "RootView.h"

#include "AppFixture.h"
#include "LaunchSplash.h"
#include "SignInFormColumn.h"
#include "SignInView.h"
#include "SignedInRoot.h"
#include "appearance/AppearanceSetting.h"
#include "appearance/ColorSchemeSource.h"
#include "appearance/WindowAppearance.h"
#include "library/ReaderModel.h"
#include "shell/AccountRow.h"
#include "shell/ProjectsSidebar.h"
#include "shell/ReaderShell.h"
#include "signin/SignInModel.h"
#include "widgets/ElidingLabel.h"
#include "widgets/FlatButton.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class RootViewTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ReaderModel::Environment environment;
        environment.documentsDirectory = documents.path();
        environment.settings = std::make_shared<Settings>(settingsDir.filePath(QStringLiteral("library.ini")),
                                                          QSettings::IniFormat);
        environment.clock = clock;
        model = std::make_unique<ReaderModel>(environment);
        appearance = std::make_unique<AppearanceSetting>(settings.get());
    }

    void TearDown() override {
        window.reset();
        model.reset();
        WindowAppearance::apply(AppearanceMode::Light, nullptr);
        AppFixture::TearDown();
    }

    RootView& showRoot() {
        window = std::make_unique<QMainWindow>();
        WindowAppearance::markAsScene(window.get());
        root = new RootView(auth.get(), model.get(), appearance.get(), &desktop, clock);
        window->setCentralWidget(root);
        window->resize(1000, 700);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *root;
    }

    QTemporaryDir documents;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<ReaderModel> model;
    std::unique_ptr<AppearanceSetting> appearance;
    FixedColorSchemeSource desktop;
    std::unique_ptr<QMainWindow> window;
    QPointer<RootView> root;
};

TEST_F(RootViewTest, WithoutARememberedUserTheSplashGivesWayToTheSignInScreen) {
    RootView& view = showRoot();
    ASSERT_EQ(auth->state(), AuthController::State::unknown) << "the first callback arrives later";
    EXPECT_EQ(view.content(), RootView::Content::Splash);
    EXPECT_NE(view.splash(), nullptr);
    // The screen's form is built once, for the window's width (a narrow one built first, and then
    // replaced as the screen is shown, would still be among its children here).
    qsizetype formsBuilt = -1;
    QObject::connect(auth.get(), &AuthController::stateChanged, &view, [&] {
        if (view.signInView())
            formsBuilt = view.signInView()->findChildren<SignInFormColumn*>().size();
    });
    AppFixture::savePng(*window, QStringLiteral("root-launch-splash"));
    ASSERT_TRUE(waitForKnownState());
    EXPECT_EQ(view.content(), RootView::Content::SignIn);
    ASSERT_NE(view.signInView(), nullptr);
    EXPECT_EQ(formsBuilt, 1);
    EXPECT_FALSE(view.signInView()->isCompact());
}

TEST_F(RootViewTest, ARememberedUserGoesFromTheSplashToTheSignedInWindow) {
    const QString uid =
        createVerifiedAccount(QStringLiteral("remembered@example.in"), QStringLiteral("secret1"));
    ASSERT_TRUE(waitForKnownState());
    ASSERT_TRUE(signIn(QStringLiteral("remembered@example.in"), QStringLiteral("secret1")));
    makeAuth(); // a new start of the program: the client finds its stored session
    RootView& view = showRoot();
    EXPECT_EQ(view.content(), RootView::Content::Splash);
    ASSERT_TRUE(waitUntil([&] { return view.content() == RootView::Content::SignedIn; }));
    EXPECT_EQ(model->accountKey(), uid);
    EXPECT_EQ(view.signedInRoot()->shell()->sidebar()->accountRow()->label()->fullText(),
              QStringLiteral("remembered@example.in"));
}

TEST_F(RootViewTest, SignOutShowsAFreshScreenAndKeepsTheLibraryUntilTheNextSignIn) {
    const QString first =
        createVerifiedAccount(QStringLiteral("first@example.in"), QStringLiteral("secret1"));
    const QString second =
        createVerifiedAccount(QStringLiteral("second@example.in"), QStringLiteral("secret2"));
    RootView& view = showRoot();
    ASSERT_TRUE(waitForKnownState());
    QPointer<SignInView> firstScreen = view.signInView();
    firstScreen->model()->setEmail(QStringLiteral("typed@example.in"));

    ASSERT_TRUE(signIn(QStringLiteral("first@example.in"), QStringLiteral("secret1")));
    ASSERT_EQ(view.content(), RootView::Content::SignedIn);
    EXPECT_EQ(model->accountKey(), first);
    model->createProject(QStringLiteral("Sharma v. Sharma"));
    ASSERT_EQ(model->projects().size(), 1);

    QTest::mouseClick(view.signedInRoot()->shell()->sidebar()->accountRow()->signOutButton(), Qt::LeftButton);
    ASSERT_EQ(view.content(), RootView::Content::SignIn);
    EXPECT_TRUE(waitUntil([&] { return firstScreen.isNull(); })) << "the earlier screen is gone";
    EXPECT_EQ(view.signInView()->model()->email(), QString()) << "a new screen starts empty";
    EXPECT_EQ(model->accountKey(), first) << "signing out does not switch the library";
    EXPECT_EQ(model->projects().size(), 1);

    ASSERT_TRUE(signIn(QStringLiteral("second@example.in"), QStringLiteral("secret2")));
    EXPECT_EQ(model->accountKey(), second);
    EXPECT_TRUE(model->projects().isEmpty());
}

TEST_F(RootViewTest, ReEvaluatingTheSignedInBranchLeavesTheLibraryAlone) {
    createVerifiedAccount(QStringLiteral("same@example.in"), QStringLiteral("secret1"));
    RootView& view = showRoot();
    ASSERT_TRUE(waitForKnownState());
    ASSERT_TRUE(signIn(QStringLiteral("same@example.in"), QStringLiteral("secret1")));
    model->createProject(QStringLiteral("Kept"));
    QPointer<SignedInRoot> shown = view.signedInRoot();
    QSignalSpy projects(model.get(), &ReaderModel::projectsChanged);
    QSignalSpy key(model.get(), &ReaderModel::accountKeyChanged);
    Q_EMIT auth->uidChanged();
    Q_EMIT auth->stateChanged();
    appearance->setValue(2);
    EXPECT_EQ(projects.count(), 0);
    EXPECT_EQ(key.count(), 0);
    EXPECT_EQ(view.signedInRoot(), shown.data());
}

TEST_F(RootViewTest, AppearanceIsAppliedOnShowThenOnScheduleAndOnEveryChange) {
    appearance->setValue(2);
    RootView& view = showRoot();
    EXPECT_EQ(window->minimumSize(), QSize(900, 620));
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_EQ(WindowAppearance::current(), Appearance::Dark);
    const int afterShow = view.appearanceApplications();
    EXPECT_EQ(afterShow, 1);

    const struct {
        std::chrono::milliseconds advance;
        int applications;
    } schedule[] = {{49ms, 1}, {1ms, 2}, {249ms, 2}, {1ms, 3}, {799ms, 3}, {1ms, 4}, {5000ms, 4}};
    for (const auto& step : schedule) {
        clock->advance(step.advance);
        EXPECT_EQ(view.appearanceApplications(), step.applications) << step.advance.count();
    }

    appearance->setValue(1);
    EXPECT_EQ(WindowAppearance::current(), Appearance::Light);
    appearance->setValue(0);
    EXPECT_EQ(WindowAppearance::current(), Appearance::Light) << "no desktop preference";
    desktop.setPreferred(Appearance::Dark);
    EXPECT_EQ(WindowAppearance::current(), Appearance::Dark) << "following the desktop as it changes";
    appearance->setValue(1);
    desktop.setPreferred(Appearance::Light);
    desktop.setPreferred(Appearance::Dark);
    EXPECT_EQ(WindowAppearance::current(), Appearance::Light) << "a forced look ignores the desktop";
}

TEST_F(RootViewTest, TheWindowSurvivesItsViewsGoingMidSchedule) {
    showRoot();
    window.reset();
    clock->advance(2000ms); // the schedule wakes after its view is gone (the sanitizer build checks it)
    EXPECT_EQ(clock->sleeperCount(), 0) << "nothing is left waiting";
}

} // namespace
