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

// Schedules found by long runs. Each had a device merge others' entries into a push of its own before
// that push came back, laying the paragraphs out otherwise than every device works out from the log;
// a later deletion or change then missed its layout and left a replaced version standing on its own.
TEST(TextSimulationSchedules, AReplacedVersionNeverStandsOnItsOwn) {
    using Kind = textsim::Action::Kind;
    const struct {
        const char* name;
        int devices;
        std::vector<textsim::Action> actions;
    } cases[] = {
        {"a deletion pushed, a change and a line from the other, then typing on (seed 1437)",
         2,
         {{Kind::Delete, 0, 0, 571},
          {Kind::Sync, 0, 0, 487},
          {Kind::Type, 0, 0, 95},
          {Kind::Sync, 0, 0, 245},
          {Kind::Change, 1, 0, 222},
          {Kind::Type, 1, 0, 197},
          {Kind::Sync, 1, 0, 448},
          {Kind::Type, 0, 0, 639}}},
        {"typing over a restart, then a whole rewrite elsewhere (seed 1613)",
         2,
         {{Kind::Change, 0, 0, 487},
          {Kind::Restart, 0, 0, 204},
          {Kind::Type, 0, 0, 422},
          {Kind::Change, 0, 0, 873},
          {Kind::Sync, 0, 0, 745},
          {Kind::Type, 0, 0, 112},
          {Kind::Rewrite, 1, 0, 963},
          {Kind::Sync, 1, 0, 135}}},
        {"a card's line deleted, the card rewritten and the line changed elsewhere (seed 1924)",
         3,
         {{Kind::Type, 0, 1, 203},
          {Kind::Sync, 0, 1, 882},
          {Kind::Delete, 0, 1, 410},
          {Kind::Sync, 0, 1, 966},
          {Kind::Rewrite, 2, 1, 681},
          {Kind::Sync, 1, 1, 718},
          {Kind::Change, 1, 1, 927},
          {Kind::Sync, 2, 1, 199}}},
        {"another's line deleted after a push crossed it, the card rewritten (seed 2361)",
         3,
         {{Kind::Type, 1, 1, 669},
          {Kind::Sync, 1, 1, 815},
          {Kind::Type, 0, 1, 512},
          {Kind::Change, 0, 1, 842},
          {Kind::Sync, 0, 1, 557},
          {Kind::Delete, 0, 1, 740},
          {Kind::Rewrite, 2, 1, 434},
          {Kind::Sync, 2, 1, 944}}},
    };
    for (const auto& c : cases) {
        const textsim::Outcome outcome = textsim::run({.devices = c.devices, .actions = c.actions}, true);
        EXPECT_FALSE(outcome.failure)
            << c.name << ": " << outcome.failure.value_or(QString()).toStdString() << "\n"
            << outcome.trace.join(u'\n').toStdString();
    }
}

} // namespace
