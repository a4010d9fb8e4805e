#pragma once

#include "ShellViewTestSupport.h"
#include "StandinFixture.h"
#include "StandinRoutes.h"
#include "core/ApiRequestFrame.h"
#include "reader/ReaderPaneFactory.h"

#include <QNetworkReply>
#include <QThreadPool>
#include <algorithm>
#include <memory>

// The signed-in window against the stand-in's demo account, as after a sign-in with scripts/run.
class DemoWindowFixture : public StandinFixture {
protected:
    void TearDown() override {
        const std::shared_ptr<ManualClock> clock = harness->env.clock;
        harness.reset();
        letLeftWorkRunOut(*clock);
        ApiRequestFrame::threadManager()->clearConnectionCache();
        StandinFixture::TearDown();
    }

    // What the window leaves behind when it closes (a save on the pool, a push of the brief just typed,
    // a task asleep on the clock) finishes and finds its objects gone; a task still waiting when the
    // test ends is a coroutine frame the leak checker reports.
    static void letLeftWorkRunOut(ManualClock& clock) {
        const auto requestInFlight = [] {
            const auto replies = ApiRequestFrame::threadManager()->findChildren<QNetworkReply*>();
            return std::any_of(replies.begin(), replies.end(),
                               [](QNetworkReply* r) { return !r->isFinished(); });
        };
        for (int round = 0; round < 10; ++round) {
            waitUntil([&] { return !requestInFlight(); });
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            if (clock.sleeperCount() == 0 && !requestInFlight())
                return;
            clock.advance(std::chrono::hours(1));
        }
    }

    // Seeds the stand-in's demo data and account and points the window's model at it, signed in.
    ReaderModel& signInAsDemo() {
        standin::seedDemoData(server().context());
        const QString demoUser = standin::seedDemoAccount(server().context());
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
};
