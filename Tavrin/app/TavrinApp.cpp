#include "TavrinApp.h"

#include "BrandLogoIconEngine.h"
#include "RootView.h"
#include "SignInBrandColumn.h"
#include "WindowGeometry.h"
#include "appearance/AppearanceSetting.h"
#include "appearance/ColorSchemeSource.h"
#include "appearance/WindowAppearance.h"
#include "auth/AuthClient.h"
#include "core/RemoteUrlPolicy.h"
#include "core/Settings.h"
#include "icons/SystemIcons.h"
#include "shell/DesktopCommands.h"
#include "signin/AuthController.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>

namespace {
constexpr QSize kInitialWindowSize{1200, 800};
} // namespace

TavrinApp::TavrinApp() : TavrinApp(Options{}) {}

TavrinApp::TavrinApp(Options options)
    : m_options(std::move(options)),
      m_settings(m_options.settings ? m_options.settings : std::make_shared<Settings>()) {
    // The sign-in screen's sample is drawn from the start, beside the rest of the start-up and while the
    // saved session is read, so that a new user's first screen appears complete; let go once someone
    // turns out to be signed in.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_signInSample = SignInBrandColumn::prepareSample(screen->devicePixelRatio());

    // 1. The authentication service client, before anything uses it.
    AuthService* service = m_options.authService;
    std::shared_ptr<SecretStore> secrets = m_options.secrets;
    if (!service) {
        AuthClient::configure();
        service = AuthClient::shared();
        secrets = AuthClient::secretStore();
    }
    step(StartupStep::ConfigureAuthClient);

    // 2. The one account object. Its backend origin is the same compiled-in value as the library's.
    const QUrl origin = m_options.backendOrigin.value_or(backendBaseURL());
    m_auth = new AuthController(*service, secrets, origin, m_settings.get(), this);
    step(StartupStep::CreateAuthController);

    // 3. The one library model.
    ReaderModel::Environment library =
        m_options.library ? *m_options.library : ReaderModel::Environment::standard();
    if (!library.settings)
        library.settings = m_settings;
    m_model = new ReaderModel(std::move(library), this);
    step(StartupStep::CreateReaderModel);

    // 4. The backend base URL (made on its first use, above).
    step(StartupStep::MakeBackendBaseURL);

    // 5. The library gets the origin and the token provider, which holds the account object.
    m_model->configureBackend(origin, m_auth->tokenProvider());
    step(StartupStep::ConfigureBackend);
    connect(m_auth, &AuthController::stateChanged, this, [this] {
        if (m_auth->state() == AuthController::State::signedIn)
            m_signInSample.reset();
    });

    // The window and its root view.
    SystemIcons::install();
    m_appearance = new AppearanceSetting(m_settings.get(), this);
    m_colorScheme = m_options.colorScheme ? m_options.colorScheme : new PortalColorSchemeSource(this);
    m_window = std::make_unique<QMainWindow>();
    WindowAppearance::markAsScene(m_window.get());
    m_window->setWindowIcon(QIcon(new BrandLogoIconEngine));
    m_rootView = new RootView(m_auth, m_model, m_appearance, m_colorScheme, m_options.clock);
    m_window->setCentralWidget(m_rootView);
    m_window->resize(kInitialWindowSize);
    m_window->installEventFilter(this);
    (new WindowGeometry(m_window.get(), m_settings.get()))->restore();

    // Ctrl+Q closes the window as its close button does, so that everything it saves at close is saved.
    auto* quit = new QAction(DesktopCommands::spec(DesktopCommands::Id::Quit).name, m_window.get());
    quit->setShortcuts(DesktopCommands::keys(DesktopCommands::Id::Quit));
    quit->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(quit, &QAction::triggered, m_window.get(), &QWidget::close);
    m_window->addAction(quit);
}

bool TavrinApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.get() && event->type() == QEvent::Show && m_showPending) {
        m_showPending = false;
        disconnect(m_auth, &AuthController::stateChanged, this, &TavrinApp::showPendingWindow);
    }
    // The window closes once the edits made in it are on the backend, or the wait is over.
    if (watched == m_window.get() && event->type() == QEvent::Close && !m_pushedBeforeClose &&
        (m_pushingBeforeClose || m_model->hasUnpushedWorkspaceChanges())) {
        event->ignore();
        if (!m_pushingBeforeClose)
            pushThenClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TavrinApp::quit() {
    if (m_window->isVisible())
        m_window->close();
    else
        QCoreApplication::quit();
}

QCoro::Task<> TavrinApp::pushThenClose() {
    QPointer self(this);
    m_pushingBeforeClose = true;
    co_await m_model->pushWorkspaces(kClosePushLimit);
    if (!self)
        co_return;
    m_pushingBeforeClose = false;
    m_pushedBeforeClose = true;
    m_window->close();
    m_pushedBeforeClose = false;
}

TavrinApp::~TavrinApp() {
    // The window's views hold the account and the model weakly; close them first.
    m_window.reset();
}

void TavrinApp::step(StartupStep done) {
    if (m_options.onStep)
        m_options.onStep(done);
}

bool TavrinApp::isValidBackendOrigin(const QString& origin) {
    const QUrl url(origin, QUrl::StrictMode);
    // The same rule as every request's: https, or plain http only to this computer (the stand-in).
    return RemoteUrlPolicy::isAllowed(url) && (url.path().isEmpty() || url.path() == QLatin1String("/")) &&
           !url.hasQuery() && !url.hasFragment();
}

QUrl TavrinApp::backendBaseURL() {
    static const QUrl url = [] {
        const QString origin = QStringLiteral(TAVRIN_BACKEND_ORIGIN);
        if (!isValidBackendOrigin(origin))
            qFatal("The compiled-in backend origin is not an https origin (or http to this computer).");
        return QUrl(origin);
    }();
    return url;
}

void TavrinApp::show() {
    // Shown before the saved session has been read, the window would paint the launch splash only to
    // replace it at once with the sign-in screen or the library (a screen built and painted for
    // nothing, both times). It appears with its real content once the account state is known, or
    // with the splash if reading takes longer than a moment.
    if (m_auth->state() != AuthController::State::unknown) {
        m_window->show();
        return;
    }
    if (m_showPending)
        return;
    m_showPending = true;
    connect(m_auth, &AuthController::stateChanged, this, &TavrinApp::showPendingWindow);
    showSplashLater();
}

void TavrinApp::showPendingWindow() {
    if (!m_showPending)
        return; // shown meanwhile, and perhaps closed again since
    m_window->show();
}

QCoro::Task<> TavrinApp::showSplashLater() {
    QPointer self(this);
    const std::shared_ptr<Clock> clock = m_options.clock ? m_options.clock : Clock::system();
    co_await clock->sleep(kSplashAfter);
    if (self)
        self->showPendingWindow();
}
