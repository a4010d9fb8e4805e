#pragma once

#include "../library/LibraryTestSupport.h"
#include "AsyncTest.h"
#include "appearance/AppearanceSetting.h"
#include "shell/ReaderShellState.h"

#include <memory>

// A shell state over a model in a temporary Documents folder, with settings in that folder and the
// model's manual clock; refresh operations can be replaced before make().
struct ShellHarness {
    LibraryEnvironment env;
    std::unique_ptr<ReaderModel> model;
    std::unique_ptr<AppearanceSetting> appearance;
    std::unique_ptr<ReaderShellState> state;

    explicit ShellHarness(QList<LibraryProject> projects = {}) {
        model = std::make_unique<ReaderModel>(env.environment(), std::move(projects));
        appearance = std::make_unique<AppearanceSetting>(env.settings.get());
    }
    ~ShellHarness() {
        state.reset();
        model.reset();
    }

    ReaderShellState& make(ShellAccount account = {},
                           std::optional<LibraryRefreshTasks::Operations> operations = std::nullopt) {
        ReaderShellState::Environment environment;
        environment.settings = env.settings;
        environment.appearance = appearance.get();
        environment.clock = env.clock;
        environment.refreshOperations = std::move(operations);
        state = std::make_unique<ReaderShellState>(model.get(), std::move(account), std::move(environment));
        return *state;
    }
};
