#pragma once

#include "core/Clock.h"
#include "library/ReaderModel.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppearanceSetting;
class AuthController;
class AuthService;
class ColorSchemeSource;
class QMainWindow;
class Settings;
class RootView;
class SecretStore;

// The application: creates, in this order, the authentication client's configuration, the one
// AuthController, the one ReaderModel, the backend base URL, and hands the model that URL and the
// AuthController's token provider. Both objects live as long as this one. Its one window shows
// the RootView.
class TavrinApp : public QObject {
    Q_OBJECT

public:
    enum class StartupStep {
        ConfigureAuthClient,
        CreateAuthController,
        CreateReaderModel,
        MakeBackendBaseURL,
        ConfigureBackend,
    };

    // What tests put in place of the program's defaults.
    struct Options {
        // The authentication service and secret store to use instead of configuring the shared
        // client (which can be configured only once per process).
        AuthService* authService = nullptr;
        std::shared_ptr<SecretStore> secrets;
        std::shared_ptr<Settings> settings; // null: the program's settings
        std::optional<QUrl> backendOrigin;
        std::optional<ReaderModel::Environment> library;
        std::shared_ptr<Clock> clock;
        ColorSchemeSource* colorScheme = nullptr; // not owned; null: the desktop portal
        // Called after each start-up step, in order.
        std::function<void(StartupStep)> onStep;
    };

    TavrinApp();
    explicit TavrinApp(Options options);
    ~TavrinApp() override;

    // The backend origin compiled into the program, made on first use. A constant that is not an
    // https URL (or http to this computer) without a path stops the program.
    static QUrl backendBaseURL();
    // Whether text forms such a URL.
    static bool isValidBackendOrigin(const QString& origin);

    AuthController& auth() const { return *m_auth; }
    ReaderModel& model() const { return *m_model; }
    QMainWindow& window() const { return *m_window; }
    RootView& rootView() const { return *m_rootView; }
    AppearanceSetting& appearance() const { return *m_appearance; }

    // Shows the window once the account state is known (the sign-in screen or the library at once), or
    // with the launch splash after kSplashAfter if the saved session takes that long to read.
    void show();
    static constexpr std::chrono::milliseconds kSplashAfter{300};

    // Ends the program as Ctrl+Q does: the window closes (once its edits are pushed, or the wait is
    // over), saving what it saves at close, and with it the event loop ends; before the window is
    // shown, the event loop ends at once.
    void quit();

    // How long closing the window waits for the workspaces' unpushed changes to reach the backend;
    // what is left stays in the workspace files for the next start.
    static constexpr std::chrono::seconds kClosePushLimit{3};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(StartupStep done);
    void showPendingWindow();
    QCoro::Task<> showSplashLater();
    QCoro::Task<> pushThenClose();

    Options m_options;
    // One object for the settings file, shared by everything the program makes: its writes go out in order.
    std::shared_ptr<Settings> m_settings;
    AuthController* m_auth = nullptr;
    ReaderModel* m_model = nullptr;
    AppearanceSetting* m_appearance = nullptr;
    ColorSchemeSource* m_colorScheme = nullptr;
    std::unique_ptr<QMainWindow> m_window;
    RootView* m_rootView = nullptr;
    std::shared_ptr<void> m_signInSample; // keeps the sign-in screen's sample being drawn
    bool m_showPending = false;
    bool m_pushingBeforeClose = false;
    bool m_pushedBeforeClose = false;
};
