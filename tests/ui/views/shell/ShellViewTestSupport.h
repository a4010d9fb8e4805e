#pragma once

#include "../../controllers/library/LibraryTestSupport.h"
#include "AsyncTest.h"
#include "Screenshots.h"
#include "appearance/AppearanceSetting.h"
#include "appearance/WindowAppearance.h"
#include "shell/ReaderShell.h"
#include "shell/ReaderShellState.h"

#include <QMainWindow>
#include <gtest/gtest.h>
#include <memory>

// The signed-in window over a model in a temporary Documents folder: a shell state with settings
// in that folder and a ReaderShell in a main window of the program's minimum size or more.
class ShellWindowHarness {
public:
    explicit ShellWindowHarness(QList<LibraryProject> projects = {}) {
        model = std::make_unique<ReaderModel>(env.environment(), std::move(projects));
        appearance = std::make_unique<AppearanceSetting>(env.settings.get());
    }
    ~ShellWindowHarness() { close(); }

    // Ends the window and its model as a quit does. The folder and the clock stay: the work they
    // leave behind (a save on the pool, a push) still writes where it belongs.
    void close() {
        window.reset();
        shell = nullptr;
        state.reset();
        model.reset();
        WindowAppearance::apply(AppearanceMode::Light, nullptr);
    }

    // Library operations that do nothing, so that views are tested without the network.
    static LibraryRefreshTasks::Operations idle() {
        return {[]() -> QCoro::Task<> { co_return; },
                [](QUuid) -> QCoro::Task<> {
                    co_return;
                }};
    }

    ReaderShell& show(ShellAccount account = defaultAccount(),
                      std::optional<LibraryRefreshTasks::Operations> operations = idle(),
                      QSize size = {1100, 700}) {
        ReaderShellState::Environment environment;
        environment.settings = env.settings;
        environment.appearance = appearance.get();
        environment.clock = env.clock;
        environment.refreshOperations = std::move(operations);
        state = std::make_unique<ReaderShellState>(model.get(), std::move(account), std::move(environment));
        QObject::connect(appearance.get(), &AppearanceSetting::valueChanged,
                         [this] { WindowAppearance::apply(this->appearance->mode(), nullptr); });
        window = std::make_unique<QMainWindow>();
        shell = new ReaderShell(state.get());
        window->setCentralWidget(shell);
        window->resize(size);
        window->show();
        QCoreApplication::processEvents();
        return *shell;
    }

    static ShellAccount defaultAccount() {
        ShellAccount account;
        account.accountLabel = QStringLiteral("advocate@example.in");
        account.onSignOut = [] {
        };
        return account;
    }

    LibraryEnvironment env;
    std::unique_ptr<ReaderModel> model;
    std::unique_ptr<AppearanceSetting> appearance;
    std::unique_ptr<ReaderShellState> state;
    std::unique_ptr<QMainWindow> window;
    ReaderShell* shell = nullptr;
};
