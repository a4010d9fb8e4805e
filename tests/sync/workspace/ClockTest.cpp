/*
 * Checks that a coroutine sleeping on ManualClock wakes only once advance moves time to or past
 * its deadline, and that waiting sleepers are counted until then.
 */
#include "core/Clock.h"

#include "AsyncTest.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QCoro::Task<> sleepThenMark(Clock& clock, std::chrono::milliseconds d, bool& done) {
    co_await clock.sleep(d);
    done = true;
}

TEST(ManualClock, SleepersWakeOnlyWhenTimePassesTheirDeadline) {
    ManualClock clock;
    bool shortDone = false, longDone = false;
    auto a = sleepThenMark(clock, 15s, shortDone);
    auto b = sleepThenMark(clock, 30s, longDone);
    EXPECT_EQ(clock.sleeperCount(), 2);
    // 14s leaves the 15s sleeper one second short. The next 1s reaches its deadline exactly, which
    // is enough to wake it.
    clock.advance(14s);
    EXPECT_FALSE(shortDone);
    clock.advance(1s);
    EXPECT_TRUE(shortDone);
    EXPECT_FALSE(longDone);
    clock.advance(20s);
    EXPECT_TRUE(longDone);
    EXPECT_EQ(clock.sleeperCount(), 0);
}

} // namespace
