#pragma once

#include "ApiRequestFrame.h"
#include "ShellViewTestSupport.h"
#include "StandinFixture.h"
#include "StandinRoutes.h"

#include <memory>

// The signed-in window against the stand-in's demo account, as after a sign-in with scripts/run.
class DemoWindowFixture : public StandinFixture {
protected:
    void TearDown() override {
        harness.reset();
        ApiRequestFrame::threadManager()->clearConnectionCache();
        StandinFixture::TearDown();
    }

    // Seeds the stand-in's demo data and account and points the window's model at it, signed in.
    ReaderModel& signInAsDemo() {
        standin::seedDemoData(server().context());
        const QString demoUser = standin::seedDemoAccount(server().context());
        ReaderModel& model = *harness->model;
        model.setAccount(demoUser);
        model.configureBackend(baseUrl(), [bearer = token(demoUser)]() -> QCoro::Task<std::optional<QString>> {
            co_return bearer;
        });
        return model;
    }

    std::unique_ptr<ShellWindowHarness> harness = std::make_unique<ShellWindowHarness>();
};
