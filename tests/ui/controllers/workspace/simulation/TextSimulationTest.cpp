#include "TextSimulation.h"

#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

// TAVRIN_TEXTSIM_FIRST and TAVRIN_TEXTSIM_COUNT pick another range of seeds (scripts/simulate).
unsigned long long envNumber(const char* name, unsigned long long fallback) {
    bool ok = false;
    const unsigned long long value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

// Schedules in four slices, so that the CI runs them side by side.
class TextSimulation : public ::testing::TestWithParam<int> {};

TEST_P(TextSimulation, TypedTextIsKeptWithoutPhantomsAndSettles) {
    const unsigned long long slice = envNumber("TAVRIN_TEXTSIM_COUNT", 60);
    const unsigned long long first = envNumber("TAVRIN_TEXTSIM_FIRST", 1) + slice * unsigned(GetParam());
    int failures = 0;
    for (unsigned long long seed = first; seed < first + slice; ++seed) {
        if (auto report = textsim::checkSeed(seed)) {
            ADD_FAILURE() << report->toStdString();
            if (++failures >= 2)
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TextSimulation, ::testing::Values(0, 1, 2, 3));

} // namespace
