#include "TavrinApp.h"

#include "AppFixture.h"
#include "BrandAssets.h"
#include "BrandLogoIconEngine.h"
#include "LaunchSplash.h"
#include "RootView.h"
#include "SignInView.h"
#include "SignedInRoot.h"
#include "TerminationSignals.h"
#include "appearance/AppearanceSetting.h"
#include "appearance/ColorSchemeSource.h"
#include "appearance/WindowAppearance.h"
#include "assistant/AskControllerCache.h"
#include "auth/MemorySecretStore.h"
#include "shell/ReaderShellState.h"

#include <QCoroSignal>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Step = TavrinApp::StartupStep;

class TavrinAppTest : public AppFixture {
protected:
    TavrinApp::Options options(std::vector<Step>* steps = nullptr) {
        TavrinApp::Options o;
        o.authService = service.get();
        o.secrets = secrets;
        o.settings = settings;
        o.backendOrigin = baseUrl();
        ReaderModel::Environment environment;
        environment.documentsDirectory = documents.path();
        environment.settings = std::make_shared<Settings>(settingsDir.filePath(QStringLiteral("library.ini")),
                                                          QSettings::IniFormat);
        environment.clock = clock;
        o.library = environment;
        o.clock = clock;
        o.colorScheme = &desktop;
        if (steps)
            o.onStep = [steps](Step step) {
                steps->push_back(step);
            };
        return o;
    }

    void TearDown() override {
        WindowAppearance::apply(AppearanceMode::Light, nullptr);
        AppFixture::TearDown();
    }

    // The window appears once the account state is known.
    bool waitForWindow(TavrinApp& app) {
        return waitUntil([&] { return app.window().isVisible(); }) &&
               QTest::qWaitForWindowExposed(&app.window());
    }

    QTemporaryDir documents;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FixedColorSchemeSource desktop;
};

TEST_F(TavrinAppTest, StartsInTheDocumentedOrderAndWiresTheLibraryToTheAccount) {
    std::vector<Step> steps;
    TavrinApp app(options(&steps));
    const std::vector<Step> expected = {Step::ConfigureAuthClient, Step::CreateAuthController,
                                        Step::CreateReaderModel, Step::MakeBackendBaseURL,
                                        Step::ConfigureBackend};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(app.auth().state(), AuthController::State::unknown);
    ASSERT_TRUE(app.model().apiBaseURL().has_value());
    EXPECT_EQ(*app.model().apiBaseURL(), baseUrl());
    ASSERT_TRUE(app.model().backendContext().has_value());
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("breeze"));
    EXPECT_EQ(&app.window(), app.rootView().window());
    EXPECT_TRUE(WindowAppearance::isScene(&app.window()));
}

TEST_F(TavrinAppTest, TheLibrarysTokenComesFromTheAccountObject) {
    createVerifiedAccount(QStringLiteral("token@example.in"), QStringLiteral("secret1"));
    TavrinApp app(options());
    ASSERT_TRUE(waitUntil([&] { return app.auth().state() == AuthController::State::signedOut; }));
    const auto context = app.model().backendContext();
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(await(context->token()()), std::nullopt) << "nobody signed in";

    await(app.auth().signIn(QStringLiteral("token@example.in"), QStringLiteral("secret1")));
    ASSERT_TRUE(waitUntil([&] { return app.auth().state() == AuthController::State::signedIn; }));
    const auto token = await(app.model().backendContext()->token()());
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(await(app.auth().idToken()), token);
    ASSERT_TRUE(waitUntil([&] { return app.rootView().content() == RootView::Content::SignedIn; }));
}

TEST_F(TavrinAppTest, SigningOutDropsTheAssistantControllers) {
    createVerifiedAccount(QStringLiteral("chat@example.in"), QStringLiteral("secret1"));
    TavrinApp app(options());
    ASSERT_TRUE(waitUntil([&] { return app.auth().state() == AuthController::State::signedOut; }));
    await(app.auth().signIn(QStringLiteral("chat@example.in"), QStringLiteral("secret1")));
    ASSERT_TRUE(waitUntil([&] { return app.auth().state() == AuthController::State::signedIn; }));
    ASSERT_TRUE(waitUntil([&] { return app.rootView().signedInRoot() != nullptr; }));
    QPointer<AskControllerCache> cache = app.rootView().signedInRoot()->state()->askControllers();
    const QUuid space = QUuid::createUuid();
    cache->forSpace(*app.model().backendContext(), space, std::nullopt);
    ASSERT_TRUE(cache->contains(space));

    app.auth().signOut();
    ASSERT_TRUE(waitUntil([&] { return app.auth().state() == AuthController::State::signedOut; }));
    // The signed-in window, which owns them, goes at the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!cache || !cache->contains(space));
}

TEST_F(TavrinAppTest, OnlyAnHttpsOriginOrLoopbackHttpIsAcceptedAsTheBackend) {
    const struct {
        const char* origin;
        bool valid;
    } cases[] = {
        {"https://api.tavrin.example", true},
        {"http://127.0.0.1:8765", true},
        {"http://localhost:8765", true},
        {"http://api.tavrin.example", false}, // tokens and passwords would cross the network in the clear
        {"http://10.0.0.7:8765", false},
        {"https://api.tavrin.example/", true},
        {"https://api.tavrin.example/v1", false},
        {"api.tavrin.example", false},
        {"ftp://api.tavrin.example", false},
        {"https://", false},
        {"", false},
        {"https://a.example?x=1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TavrinApp::isValidBackendOrigin(QString::fromLatin1(c.origin)), c.valid) << c.origin;
    EXPECT_TRUE(TavrinApp::isValidBackendOrigin(TavrinApp::backendBaseURL().toString()));
}

} // namespace

namespace {

// The window comes back where the user left it: size, place and maximized state; Ctrl+Q closes it
// as its close button does, which is when the place is kept.
TEST_F(TavrinAppTest, CtrlQClosesTheWindowAndTheNextStartRestoresItsSizeAndPlace) {
    QRect left;
    {
        TavrinApp app(options());
        app.show();
        QMainWindow& window = app.window();
        ASSERT_TRUE(waitForWindow(app));
        window.setGeometry(QRect(60, 50, 1010, 700));
        QCoreApplication::processEvents();
        left = window.geometry();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_FALSE(window.isVisible()) << "Ctrl+Q closes the window";
    }
    TavrinApp again(options());
    EXPECT_EQ(again.window().size(), left.size());
    EXPECT_EQ(again.window().pos(), left.topLeft());
    again.show();
    again.window().showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again.window()));
    again.window().close();

    TavrinApp third(options());
    third.show();
    EXPECT_TRUE(third.window().isMaximized()) << "the maximized state comes back too";
}

// A desktop logout (SIGTERM) ends the program as Ctrl+Q does: the window closes and its place is kept.
TEST_F(TavrinAppTest, SigtermClosesTheWindowAsCtrlQDoesAndItsPlaceIsKept) {
    QRect left;
    {
        TavrinApp app(options());
        const TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::requested, &app, &TavrinApp::quit);
        app.show();
        QMainWindow& window = app.window();
        ASSERT_TRUE(waitForWindow(app));
        window.setGeometry(QRect(70, 40, 990, 690));
        QCoreApplication::processEvents();
        left = window.geometry();
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    }
    TavrinApp again(options());
    EXPECT_EQ(again.window().size(), left.size());
    EXPECT_EQ(again.window().pos(), left.topLeft());
}

} // namespace

namespace {

// A keyring whose reads wait until the test opens it, as a slow system keyring does.
class HeldSecretStore final : public SecretStore {
public:
    QCoro::Task<AuthResult<std::optional<QString>>> read(QString key) override {
        if (!m_open) {
            QObject* gate = &m_gate;
            co_await qCoro(gate, &QObject::objectNameChanged);
        }
        co_return co_await m_values.read(key);
    }
    QCoro::Task<AuthResult<AuthDone>> write(QString key, QString value) override {
        return m_values.write(key, value);
    }
    QCoro::Task<AuthResult<AuthDone>> remove(QString key) override { return m_values.remove(key); }

    void open() {
        m_open = true;
        m_gate.setObjectName(QStringLiteral("open"));
    }

private:
    MemorySecretStore m_values;
    QObject m_gate;
    bool m_open = false;
};

// What the window holds when it is first shown.
struct FirstShown : QObject {
    explicit FirstShown(TavrinApp& app) : m_app(app) { app.window().installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !content) {
            content = m_app.rootView().content();
            splashBuilt = m_app.rootView().findChild<LaunchSplash*>() != nullptr;
            signInBuilt = m_app.rootView().findChild<SignInView*>() != nullptr;
        }
        return QObject::eventFilter(watched, event);
    }
    TavrinApp& m_app;
    std::optional<RootView::Content> content;
    bool splashBuilt = false;
    bool signInBuilt = false;
};

// The window appears once the saved session has been read, with what it leads to: no splash painted
// only to be replaced at once, and no sign-in screen before a remembered user's library.
TEST_F(TavrinAppTest, TheWindowAppearsWithWhatTheSavedSessionLeadsTo) {
    for (const bool remembered : {false, true}) {
        SCOPED_TRACE(remembered ? "remembered user" : "nobody remembered");
        if (remembered) {
            createVerifiedAccount(QStringLiteral("kept@example.in"), QStringLiteral("secret1"));
            ASSERT_TRUE(waitForKnownState());
            ASSERT_TRUE(signIn(QStringLiteral("kept@example.in"), QStringLiteral("secret1")));
            makeAuth(); // a new start: the client reads the stored session again
        }
        TavrinApp app(options());
        FirstShown shown(app);
        app.show();
        EXPECT_FALSE(app.window().isVisible()) << "not before the account state is known";
        ASSERT_TRUE(waitForWindow(app));
        ASSERT_TRUE(shown.content.has_value());
        EXPECT_EQ(*shown.content, remembered ? RootView::Content::SignedIn : RootView::Content::SignIn);
        EXPECT_FALSE(shown.splashBuilt);
        EXPECT_EQ(shown.signInBuilt, !remembered);
    }
}

// A keyring that takes longer than a moment gets the launch splash on screen meanwhile.
TEST_F(TavrinAppTest, ASlowKeyringShowsTheSplashUntilItAnswers) {
    auto held = std::make_shared<HeldSecretStore>();
    auto slowService = std::make_unique<HttpAuthService>(authConfig(), held);
    TavrinApp::Options o = options();
    o.authService = slowService.get();
    o.secrets = held;
    TavrinApp app(o);
    FirstShown shown(app);
    const int sleepers = clock->sleeperCount();
    app.show();
    ASSERT_EQ(clock->sleeperCount(), sleepers + 1) << "the wait for the splash";
    clock->advance(TavrinApp::kSplashAfter - std::chrono::milliseconds(1));
    EXPECT_FALSE(app.window().isVisible());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(app.window().isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window()));
    EXPECT_EQ(shown.content, RootView::Content::Splash);
    EXPECT_NE(app.rootView().splash(), nullptr);

    held->open();
    ASSERT_TRUE(waitUntil([&] { return app.rootView().content() == RootView::Content::SignIn; }));
    EXPECT_TRUE(app.window().isVisible());
}

// The window's icon is the logo, drawn only once something asks for a picture of it.
TEST_F(TavrinAppTest, TheWindowIconIsTheLogoDrawnOnlyWhenAskedFor) {
    auto* engine = new BrandLogoIconEngine;
    const QIcon lazy(engine);
    EXPECT_FALSE(lazy.isNull());
    EXPECT_EQ(lazy.availableSizes(), QList<QSize>{QSize(256, 256)});
    EXPECT_EQ(lazy.actualSize(QSize(600, 300)), QSize(256, 256));
    EXPECT_FALSE(engine->isDrawn());
    const QIcon drawn(BrandAssets::brandLogo(BrandLogoIconEngine::kSide));
    for (const QSize size : {QSize(16, 16), QSize(48, 48), QSize(256, 256), QSize(512, 512), QSize(64, 32)}) {
        EXPECT_EQ(lazy.actualSize(size), drawn.actualSize(size)) << size.width() << "x" << size.height();
        EXPECT_EQ(lazy.pixmap(size).toImage(), drawn.pixmap(size).toImage())
            << size.width() << "x" << size.height();
    }
    EXPECT_TRUE(engine->isDrawn());
}

// Closing the window where it was first shown writes no settings: the next start places it there
// anyway (from the stored place, or as a first start does).
TEST_F(TavrinAppTest, AWindowClosedWhereItWasShownWritesNoSettings) {
    const QString key = QStringLiteral("windowGeometry");
    {
        TavrinApp first(options());
        first.show();
        ASSERT_TRUE(waitForWindow(first));
        first.window().close();
        EXPECT_FALSE(settings->contains(key)) << "a first start's place is not stored";
        first.show();
        ASSERT_TRUE(waitForWindow(first));
        first.window().setGeometry(QRect(70, 60, 1000, 690));
        QCoreApplication::processEvents();
        first.window().close();
        ASSERT_TRUE(settings->contains(key)) << "a moved window's place is";
    }
    TavrinApp again(options());
    EXPECT_EQ(again.window().pos(), QPoint(70, 60));
    again.show();
    ASSERT_TRUE(waitForWindow(again));
    const QByteArray stored = settings->value(key).toByteArray();
    again.window().close();
    EXPECT_EQ(settings->value(key).toByteArray(), stored);

    TavrinApp third(options());
    third.show();
    ASSERT_TRUE(waitForWindow(third));
    settings->remove(key); // a write at close would put it back
    third.window().close();
    again.window().close();
    EXPECT_FALSE(settings->contains(key));
}

} // namespace

namespace {

// Settings and the library file are written off the GUI thread; whatever was changed just before the
// program is asked to end (Ctrl+Q, or SIGTERM at a desktop logout) is still on the disk once it is gone.
TEST_F(TavrinAppTest, AChangeRightBeforeQuitOrSigtermIsOnTheDiskOnceTheProgramIsGone) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "quit");
        const QString key = bySignal ? QStringLiteral("signalled") : QStringLiteral("quit");
        const QString settingsFile = settingsDir.filePath(key + QStringLiteral(".ini"));
        TavrinApp::Options o = options();
        o.settings = std::make_shared<Settings>(settingsFile, QSettings::IniFormat); // the program's alone
        auto app = std::make_unique<TavrinApp>(std::move(o));
        const TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::requested, app.get(), &TavrinApp::quit);
        app->show();
        ASSERT_TRUE(waitForWindow(*app));

        app->model().setAccount(key);
        app->model().createProject(QStringLiteral("Bail"));
        app->appearance().setValue(2);
        if (bySignal)
            ASSERT_EQ(::raise(SIGTERM), 0);
        else
            app->quit();
        ASSERT_TRUE(waitUntil([&] { return !app->window().isVisible(); }));
        app.reset();

        EXPECT_EQ(
            QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("appearanceMode")).toInt(), 2);
        QFile library(QDir(documents.path()).filePath(QStringLiteral("tavrin-library-%1.json").arg(key)));
        ASSERT_TRUE(library.open(QIODevice::ReadOnly));
        EXPECT_TRUE(library.readAll().contains("\"title\":\"Bail\""));
    }
}

} // namespace
