#include "SyncSimulation.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Kind = sim::Action::Kind;

sim::Action act(Kind kind, int device = 0, int a = 0, int b = 0) {
    return sim::Action{.kind = kind, .device = device, .a = a, .b = b};
}

// Lets every save, request and reply pending now go through (and what they set off).
std::vector<sim::Action> settle() {
    return std::vector<sim::Action>(24, act(Kind::Progress, 0, 0, 0));
}

struct Scenario {
    const char* name;
    std::vector<qint64> skewMs;
    std::vector<std::vector<sim::Action>> steps;
};

// The four ways devices used to diverge or lose an edit, each in a few actions on two devices
// whose clocks agree. After the steps the network heals, both devices sync until nothing moves,
// and the run checks that both equal the server and that no edit was lost.
TEST(SyncFaults, DevicesAgreeOnTheOrderOfVersions) {
    const std::vector<Scenario> scenarios = {
        {"two edits in one wire second: the device whose push lost takes the winner",
         {0, 0},
         {settle(),
          {act(Kind::Add, 0)},
          settle(),
          {act(Kind::Sync, 0)},
          settle(),
          {act(Kind::Sync, 1)},
          settle(),
          {act(Kind::Advance, 0, 1286), act(Kind::Edit, 1), act(Kind::Advance, 0, 325), act(Kind::Edit, 0),
           act(Kind::Sync, 0)},
          settle(),
          {act(Kind::Sync, 1)},
          settle()}},
        {"a deletion stamped in the object's own second reaches its maker",
         {0, 0},
         {settle(),
          {act(Kind::Advance, 0, 2), act(Kind::Add, 0), act(Kind::Sync, 0)},
          settle(),
          {act(Kind::Sync, 1)},
          settle(),
          {act(Kind::Delete, 1), act(Kind::Sync, 1)},
          settle(),
          {act(Kind::Sync, 0)},
          settle(),
          {act(Kind::Edit, 0)}}},
        {"a deletion queued while the upsert of its second is being pushed stays queued",
         {0, 0},
         {settle(),
          {act(Kind::Advance, 0, 2032), act(Kind::Add, 0)},
          settle(),
          {act(Kind::Edit, 0)},
          settle(),
          // The push reaches the server; before its reply comes back the object is deleted, and
          // then the reply (item 1: the deletion's save is item 0) arrives.
          {act(Kind::Sync, 0), act(Kind::Progress, 0, 0, 0), act(Kind::Delete, 0),
           act(Kind::Progress, 0, 1, 0)},
          settle()}},
        {"a re-add under a tombstone dated ahead by a fast clock is stamped after it",
         {0, 0},
         {settle(),
          {act(Kind::Add, 0), act(Kind::Sync, 0)},
          settle(),
          {act(Kind::Sync, 1)},
          settle(),
          {act(Kind::Jump, 1, 60000), act(Kind::Delete, 1), act(Kind::Sync, 1)},
          settle(),
          {act(Kind::Sync, 0)},
          settle(),
          {act(Kind::Advance, 0, 2000), act(Kind::Add, 0), act(Kind::Sync, 0)},
          settle()}},
    };
    for (const Scenario& s : scenarios) {
        sim::Schedule schedule;
        schedule.setup.devices = int(s.skewMs.size());
        schedule.setup.skewMs = s.skewMs;
        for (const auto& step : s.steps)
            schedule.actions.insert(schedule.actions.end(), step.begin(), step.end());
        const sim::Outcome outcome = sim::run(schedule, true);
        EXPECT_FALSE(outcome.failure)
            << s.name << ": " << outcome.failure.value_or(QString()).toStdString() << "\n"
            << outcome.trace.join(u'\n').toStdString();
        EXPECT_GT(outcome.edits, 1) << s.name;
    }
}

} // namespace
