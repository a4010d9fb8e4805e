#include "TavrinApp.h"

#include "AppFixture.h"
#include "RootView.h"
#include "appearance/ColorSchemeSource.h"
#include "appearance/WindowAppearance.h"

#include <QIcon>
#include <QMainWindow>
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
        o.settings = settings.get();
        o.backendOrigin = baseUrl();
        ReaderModel::Environment environment;
        environment.documentsDirectory = documents.path();
        environment.settings = std::make_shared<QSettings>(
            settingsDir.filePath(QStringLiteral("library.ini")), QSettings::IniFormat);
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
    const QUuid space = QUuid::createUuid();
    app.model().askControllers().forSpace(*app.model().backendContext(), space, std::nullopt);
    ASSERT_TRUE(app.model().askControllers().contains(space));

    app.auth().signOut();
    ASSERT_TRUE(waitUntil([&] { return app.auth().state() == AuthController::State::signedOut; }));
    EXPECT_FALSE(app.model().askControllers().contains(space));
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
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

} // namespace
