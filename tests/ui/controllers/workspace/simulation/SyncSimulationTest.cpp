#include "SyncSimulation.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

// TAVRIN_SIM_FIRST and TAVRIN_SIM_COUNT pick another range of seeds (scripts/simulate).
unsigned long long envNumber(const char* name, unsigned long long fallback) {
    bool ok = false;
    const unsigned long long value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

// Runs `count` seeds from `first`; reports every failing seed with its shrunk trace.
void runSeeds(unsigned long long first, unsigned long long count) {
    int failures = 0;
    for (unsigned long long seed = first; seed < first + count; ++seed) {
        if (auto report = sim::checkSeed(seed)) {
            ADD_FAILURE() << report->toStdString();
            if (++failures >= 3)
                break;
        }
    }
}

// A few thousand schedules in four slices, so that the CI runs them side by side.
class SyncSimulation : public ::testing::TestWithParam<int> {};

TEST_P(SyncSimulation, DevicesConvergeWithoutLosingEdits) {
    const unsigned long long slice = envNumber("TAVRIN_SIM_COUNT", 600);
    const unsigned long long first = envNumber("TAVRIN_SIM_FIRST", 1);
    runSeeds(first + slice * unsigned(GetParam()), slice);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncSimulation, ::testing::Values(0, 1, 2, 3));

} // namespace
