/*
 * Runs SelectionMenuSchedule on a ManualClock. After the latest change to a shown selection it
 * emits presentMenu at 120 ms and again at 450 ms. cancel or a hidden selection drops whatever is
 * still pending. Time moves only through advance, so the presentMenu counts are exact.
 */
#include "pdf/SelectionMenuSchedule.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct ScheduleFixture : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Members initialise in declaration order, so the clock exists before the schedule and the
    // schedule before the spy.
    SelectionMenuSchedule schedule{clock};
    QSignalSpy shown{&schedule, &SelectionMenuSchedule::presentMenu};
};

TEST_F(ScheduleFixture, ShowsAt120AndAgainAt450Milliseconds) {
    schedule.selectionChanged(true);
    clock->advance(119ms);
    EXPECT_EQ(shown.count(), 0);
    clock->advance(1ms);
    EXPECT_EQ(shown.count(), 1);
    // 120 + 329 = 449 ms, one short of the second showing.
    clock->advance(329ms);
    EXPECT_EQ(shown.count(), 1);
    clock->advance(1ms);
    EXPECT_EQ(shown.count(), 2);
    clock->advance(10s);
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(ScheduleFixture, OnlyTheLatestSelectionIsShown) {
    schedule.selectionChanged(true);
    clock->advance(100ms);
    schedule.selectionChanged(true); // a newer selection before the first showing
    clock->advance(100ms);           // the first change's 0.12 s has passed: nothing
    EXPECT_EQ(shown.count(), 0);
    clock->advance(20ms);
    // 100 + 100 + 20 = 220 ms, which is 120 ms after the second change.
    EXPECT_EQ(shown.count(), 1);
    clock->advance(1s);
    // The second showing falls at 100 + 450 = 550 ms, which is well inside this second.
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(ScheduleFixture, AChosenActionOrAHiddenSelectionCancelsPendingShowings) {
    schedule.selectionChanged(true);
    clock->advance(130ms);
    EXPECT_EQ(shown.count(), 1);
    schedule.cancel();
    clock->advance(1s);
    EXPECT_EQ(shown.count(), 1);

    schedule.selectionChanged(true);
    schedule.selectionChanged(false); // cleared, or drawing: never shown
    clock->advance(1s);
    EXPECT_EQ(shown.count(), 1);
}

TEST(SelectionMenuSchedule, APendingShowingOutlivingItsScheduleDoesNothing) {
    auto clock = std::make_shared<ManualClock>();
    {
        SelectionMenuSchedule schedule(clock);
        schedule.selectionChanged(true);
    }
    // The schedule is gone, but its pending wait is still registered with the clock.
    ASSERT_GT(clock->sleeperCount(), 0);
    clock->advance(1s); // must not touch the destroyed schedule (the sanitizer build sees it if it does)
    EXPECT_EQ(clock->sleeperCount(), 0) << "the pending showing ended";
}

} // namespace
