#include "StandinFixture.h"
#include "SyncSimulation.h"

#include <gtest/gtest.h>

namespace {

// The simulation over loopback HTTP: each device's APISyncTransport talks to the stand-in, which
// drops connections, fails and holds replies past the client's time-out as the schedule says.
class SyncSimulationOverHttp : public StandinFixture {};

TEST_F(SyncSimulationOverHttp, DevicesConvergeWithoutLosingEdits) {
    // A fresh token for every request: the stand-in's clock moves on by hours over the schedules.
    const sim::Http http{.baseUrl = baseUrl(),
                         .token = [this]() -> QCoro::Task<std::optional<QString>> {
                             co_return token(QStringLiteral("simulated-advocate"));
                         },
                         .owner = QStringLiteral("simulated-advocate"),
                         .context = &server().context()};
    const int count = qEnvironmentVariableIntValue("TAVRIN_SIM_HTTP_COUNT");
    int failures = 0;
    for (unsigned long long seed = 1; seed <= unsigned(count > 0 ? count : 300); ++seed) {
        const sim::Outcome outcome = sim::run(sim::generate(seed, 60), true, &http);
        if (outcome.failure) {
            ADD_FAILURE() << "seed " << seed << " over HTTP: " << outcome.failure->toStdString() << "\n"
                          << outcome.trace.join(u'\n').toStdString();
            if (++failures >= 2)
                break;
        }
    }
}

} // namespace
