#include "ShellTestSupport.h"
#include "shell/LibraryRefreshTasks.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Library operations that record when each refresh started and ended; a refresh takes `duration`
// on the manual clock, so a test can hold one in flight.
struct FakeLibrary {
    struct Refresh {
        QUuid project;
        qint64 startedAt; // seconds since the clock's start
        std::optional<qint64> endedAt;
    };

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QDateTime origin = clock->now();
    std::chrono::milliseconds duration = 0ms;
    std::chrono::milliseconds syncDuration = 0ms;
    int syncs = 0;
    QList<qint64> syncStarts;
    std::shared_ptr<QList<Refresh>> refreshes = std::make_shared<QList<Refresh>>();

    qint64 seconds() const { return origin.secsTo(clock->now()); }

    static QCoro::Task<> load(FakeLibrary* self, QUuid project) {
        const qsizetype index = self->refreshes->size();
        self->refreshes->append({project, self->seconds(), std::nullopt});
        if (self->duration > 0ms)
            co_await self->clock->sleep(self->duration);
        (*self->refreshes)[index].endedAt = self->seconds();
    }
    static QCoro::Task<> sync(FakeLibrary* self) {
        ++self->syncs;
        self->syncStarts.append(self->seconds());
        if (self->syncDuration > 0ms)
            co_await self->clock->sleep(self->syncDuration);
    }

    LibraryRefreshTasks::Operations operations() {
        return {[this] { return sync(this); },
                [this](QUuid project) {
                    return load(this, project);
                }};
    }
    QList<qint64> startsOf(const QUuid& project) const {
        QList<qint64> starts;
        for (const Refresh& refresh : *refreshes) {
            if (refresh.project == project)
                starts.append(refresh.startedAt);
        }
        return starts;
    }
    void advance(std::chrono::seconds by) {
        for (auto step = 0s; step < by; step += 1s)
            clock->advance(1s);
    }
};

class LibraryRefreshTest : public ::testing::Test {
protected:
    FakeLibrary library;
    LibraryRefreshTasks tasks{library.operations(), library.clock};
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
};

TEST_F(LibraryRefreshTest, RefreshesAtOnceThenTwentyFiveSecondsAfterEachRefreshEnded) {
    library.duration = 5s;
    tasks.start(a);
    EXPECT_EQ(library.syncs, 1);
    EXPECT_EQ(library.startsOf(a), QList<qint64>{0}) << "at once, while the project list syncs";
    library.advance(29s);
    EXPECT_EQ(library.startsOf(a), QList<qint64>{0});
    library.advance(1s);
    EXPECT_EQ(library.startsOf(a), (QList<qint64>{0, 30})) << "5 s of refresh, then 25 s of sleep";
    library.advance(60s);
    EXPECT_EQ(library.startsOf(a), (QList<qint64>{0, 30, 60, 90}));
    EXPECT_EQ(library.syncs, 1) << "the project list syncs far less often";
    tasks.start(a);
    EXPECT_EQ(library.syncs, 1) << "starting again while running changes nothing";
}

TEST_F(LibraryRefreshTest, TheProjectListSyncsEveryTwoMinutesAndWhenTheWindowIsActiveAgain) {
    library.syncDuration = 10s;
    tasks.start(a);
    library.advance(130s);
    EXPECT_EQ(library.syncStarts, (QList<qint64>{0, 130})) << "10 s of sync, then 2 minutes of sleep";

    // Activation syncs at once; the cadence goes on from there.
    library.advance(20s);
    tasks.refreshNow();
    EXPECT_EQ(library.syncStarts, (QList<qint64>{0, 130, 150}));
    library.advance(140s);
    EXPECT_EQ(library.syncStarts, (QList<qint64>{0, 130, 150, 280}))
        << "the sleep cut short wakes to nothing";

    tasks.stop();
    library.advance(600s);
    EXPECT_EQ(library.syncs, 4) << "a window that went away syncs nothing more";
    tasks.refreshNow();
    EXPECT_EQ(library.syncs, 4);
}

// Activations come in bursts (a dialog closing, switching programs back and forth): the list syncs at
// most once per kActivationGap, and one that comes while a sync runs is not lost: another follows. The
// selected project is refreshed at most as often.
TEST_F(LibraryRefreshTest, ActivationsSyncTheListAtMostOnceAFewSecondsAndNoneIsSwallowed) {
    library.syncDuration = 10s;
    tasks.start(a); // a sync from 0 to 10, a refresh of a at 0
    const struct {
        qint64 at;      // seconds
        bool activated; // false: only time passes
        QList<qint64> syncs;
        QList<qint64> refreshes;
        const char* why;
    } activations[] = {
        {3, true, {0}, {0}, "both were asked for 3 s ago"},
        {7, true, {0}, {0, 7}, "the sync under way since 7 s: another is due when it ends"},
        {10, false, {0, 10}, {0, 7}, "and follows it at once"},
        {13, true, {0, 10}, {0, 7, 13}, "the list was asked for 3 s ago"},
        {30, true, {0, 10, 30}, {0, 7, 13, 30}, "at once"},
        {36, true, {0, 10, 30}, {0, 7, 13, 30, 36}, "under way since 6 s"},
        {40, false, {0, 10, 30, 40}, {0, 7, 13, 30, 36}, "follows it"},
    };
    for (const auto& activation : activations) {
        library.advance(std::chrono::seconds(activation.at - library.seconds()));
        if (activation.activated)
            tasks.refreshNow();
        EXPECT_EQ(library.syncStarts, activation.syncs) << activation.at << " s: " << activation.why;
        EXPECT_EQ(library.startsOf(a), activation.refreshes) << activation.at << " s: " << activation.why;
    }
    library.advance(130s);
    EXPECT_EQ(library.syncStarts, (QList<qint64>{0, 10, 30, 40, 170})) << "two minutes after the last ended";
}

TEST_F(LibraryRefreshTest, NothingIsRefreshedWithoutASelectionUntilOneIsMade) {
    tasks.start(std::nullopt);
    EXPECT_EQ(library.syncs, 1);
    library.advance(60s);
    EXPECT_TRUE(library.refreshes->isEmpty());
    tasks.select(a);
    EXPECT_EQ(library.startsOf(a), QList<qint64>{60}) << "a new selection is refreshed at once";
}

TEST_F(LibraryRefreshTest, SwitchingProjectsEndsTheOldRunWhereverItIs) {
    struct Case {
        const char* name;
        std::chrono::milliseconds duration;
        std::chrono::seconds switchAfter;
        QList<qint64> expectedA;
    };
    const Case cases[] = {
        {"while sleeping", 0ms, 10s, {0}},
        {"while a refresh is in flight", 5s, 2s, {0}},
        {"right after a refresh started", 5s, 25s + 5s, {0, 30}},
    };
    for (const Case& c : cases) {
        FakeLibrary fake;
        fake.duration = c.duration;
        LibraryRefreshTasks refresh(fake.operations(), fake.clock);
        refresh.start(a);
        fake.advance(c.switchAfter);
        refresh.select(b);
        EXPECT_EQ(fake.startsOf(b), QList<qint64>{c.switchAfter.count()})
            << c.name << ": the new project at once";
        fake.advance(120s);
        EXPECT_EQ(fake.startsOf(a), c.expectedA) << c.name << ": no further refresh of the old project";
        for (const FakeLibrary::Refresh& r : *fake.refreshes) {
            if (r.project == a) {
                EXPECT_TRUE(r.endedAt.has_value()) << c.name << ": a refresh in flight is not abandoned";
            }
        }
        EXPECT_GE(fake.startsOf(b).size(), 4) << c.name << ": the new run goes on";
    }
}

TEST_F(LibraryRefreshTest, SelectingTheSelectedProjectAgainChangesNothing) {
    library.duration = 5s;
    tasks.start(a);
    library.advance(2s);
    tasks.select(a); // during the refresh in flight
    library.advance(10s);
    tasks.select(a); // during the sleep
    library.advance(18s);
    EXPECT_EQ(library.startsOf(a), (QList<qint64>{0, 30}));
}

TEST_F(LibraryRefreshTest, ClearingTheSelectionOrStoppingEndsTheLoop) {
    tasks.start(a);
    library.advance(10s);
    tasks.select(std::nullopt);
    library.advance(100s);
    EXPECT_EQ(library.startsOf(a), QList<qint64>{0});

    tasks.select(b);
    library.advance(10s);
    tasks.stop();
    EXPECT_FALSE(tasks.isRunning());
    tasks.select(a);
    library.advance(100s);
    EXPECT_EQ(library.startsOf(b), QList<qint64>{110});
    EXPECT_EQ(library.startsOf(a), QList<qint64>{0}) << "a stopped window follows no selection";
}

TEST_F(LibraryRefreshTest, OneShotRefreshesAreNeitherCombinedNorBoundToTheWindow) {
    library.duration = 5s;
    {
        LibraryRefreshTasks window(library.operations(), library.clock);
        window.refreshProjectDocuments(a);
        window.refreshProjectDocuments(a);
        EXPECT_FALSE(window.isRunning());
    }
    library.advance(5s);
    ASSERT_EQ(library.refreshes->size(), 2);
    EXPECT_EQ((*library.refreshes)[0].endedAt, 5) << "it ran to its end after the window went";
    EXPECT_EQ((*library.refreshes)[1].endedAt, 5);
}

TEST_F(LibraryRefreshTest, TheWindowGoingAwayMidSleepRefreshesNothingMore) {
    {
        LibraryRefreshTasks window(library.operations(), library.clock);
        window.start(a);
        library.advance(10s);
    }
    library.advance(100s);
    EXPECT_EQ(library.startsOf(a), QList<qint64>{0});
}

TEST(ShellStateRefresh, TheSelectionDrivesTheLoopAndModesDoNotRestartIt) {
    FakeLibrary library;
    const LibraryProject sharma = makeProject(QStringLiteral("Sharma"));
    const LibraryProject rao = makeProject(QStringLiteral("Rao"));
    ShellHarness shell({sharma, rao});
    ReaderShellState& state = shell.make({}, library.operations());
    state.setSelectedProject(rao.id);
    EXPECT_TRUE(library.refreshes->isEmpty()) << "nothing runs before the window is shown";

    state.startLibraryTasks();
    EXPECT_EQ(library.startsOf(rao.id), QList<qint64>{0}) << "the selected project, not the initial one";
    // The library clock is the test's own; the shell's loop sleeps on the harness clock.
    shell.env.clock->advance(10s);
    state.setResearchMode(true);
    state.setActsMode(true);
    state.setSelectedProject(sharma.id);
    EXPECT_EQ(library.startsOf(sharma.id), QList<qint64>{0});
    for (int i = 0; i < 25; ++i)
        shell.env.clock->advance(1s);
    EXPECT_EQ(library.startsOf(sharma.id).size(), 2) << "refreshed behind the full-window modes";
    EXPECT_EQ(library.startsOf(rao.id).size(), 1);
    EXPECT_EQ(library.syncs, 1);
}

} // namespace
