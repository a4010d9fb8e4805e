#pragma once

#include "LeftWork.h"
#include "ShellViewTestSupport.h"
#include "StandinFixture.h"
#include "StandinRoutes.h"
#include "core/ApiRequestFrame.h"
#include "reader/ReaderPaneFactory.h"

#include <memory>

// The signed-in window against the stand-in's demo account, as after a sign-in with scripts/run.
class DemoWindowFixture : public StandinFixture {
protected:
    void TearDown() override {
        const std::shared_ptr<ManualClock> clock = harness->env.clock;
        harness->close();
        EXPECT_TRUE(leftwork::runOut(*clock)) << "a request never ended";
        EXPECT_EQ(clock->sleeperCount(), 0) << "a task kept waiting after the window closed";
        harness.reset();
        ApiRequestFrame::threadManager()->clearConnectionCache();
        StandinFixture::TearDown();
    }

    // Seeds the stand-in's demo data and account and points the window's model at it, signed in.
    ReaderModel& signInAsDemo() {
        standin::seedDemoData(server().context());
        const QString demoUser = standin::seedDemoAccount(server().context());
        demoUserId = demoUser;
        ReaderModel& model = *harness->model;
        model.setAccount(demoUser);
        model.configureBackend(
            baseUrl(),
            [bearer = token(demoUser)]() -> QCoro::Task<std::optional<QString>> { co_return bearer; });
        return model;
    }

    // Shows the window with its reading pane, selects the demo matter once the library has it and
    // waits for the matter's documents. The matter's id, or a null id when something never came.
    QUuid openDemoMatter() {
        ReaderModel& model = *harness->model;
        ReaderShell& shell = harness->show(ShellWindowHarness::defaultAccount(), std::nullopt, {1300, 800});
        shell.setReadingPaneFactory(ReaderPaneFactory::make(*harness->state, harness->env.settings));
        if (!waitUntil([&] { return model.projects().size() == 1; }))
            return {};
        const QUuid projectId = model.projects().first().id;
        harness->state->setSelectedProject(projectId);
        if (!waitUntil([&] { return model.projects().first().documents.size() >= 3; }))
            return {};
        return projectId;
    }

    std::unique_ptr<ShellWindowHarness> harness = std::make_unique<ShellWindowHarness>();
    QString demoUserId; // once signed in
};
