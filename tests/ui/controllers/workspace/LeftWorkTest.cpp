#include "LeftWork.h"

#include "core/Clock.h"

#include <QCoroFuture>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <semaphore>

using namespace std::chrono_literals;

// What a test's end waits for: work left behind by a closed window, each step of which starts the next
// only once the one before has ended, as a save's end writes the next file and that one's end syncs.
namespace {

enum class Step { pool, sleep };

QCoro::Task<> chain(ManualClock& clock, std::vector<Step> steps, bool& done) {
    for (Step step : steps) {
        if (step == Step::pool) {
            // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
            QFuture<void> job = QtConcurrent::run([] {});
            co_await job;
        } else {
            co_await clock.sleep(1min);
        }
    }
    done = true;
}

TEST(LeftWork, RunsOutWorkThatGoesOnFromThePoolAndTheClock) {
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a job whose end starts another", {Step::pool, Step::pool}},
        {"a sleep, then two jobs", {Step::sleep, Step::pool, Step::pool}},
        {"a job, a sleep, a job", {Step::pool, Step::sleep, Step::pool}},
        {"jobs around two sleeps", {Step::pool, Step::sleep, Step::pool, Step::sleep, Step::pool}},
        // As keys typed just before a window closed leave it: each save two jobs, then the push.
        {"a dozen jobs, each started by the one before", std::vector<Step>(12, Step::pool)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        bool done = false;
        chain(clock, c.steps, done);
        EXPECT_TRUE(leftwork::runOut(clock));
        EXPECT_TRUE(done) << "work was still going on when the test ended";
        // A chain cut short is finished here, so that a failure leaves no task behind.
        for (int round = 0; round < 20 && !done; ++round) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            clock.advance(1h);
        }
    }
}

// Two jobs, each held until the test lets it end; the second starts from the first one's end.
QCoro::Task<> heldChain(std::binary_semaphore& firstMayEnd, std::binary_semaphore& secondMayEnd, bool& done) {
    // Named, not temporaries of the co_await expressions: g++ 12 destroys such temporaries twice.
    QFuture<void> first = QtConcurrent::run([&] { firstMayEnd.acquire(); });
    co_await first;
    QFuture<void> second = QtConcurrent::run([&] { secondMayEnd.acquire(); });
    co_await second;
    done = true;
}

// The moment a loaded machine shows: the events a round delivers start a job, and that job ends (its
// thread idle again, its end posted but not yet delivered) before the round looks whether work is left.
TEST(LeftWork, RunsOutAJobThatEndedBeforeTheRoundLooked) {
    ManualClock clock;
    std::binary_semaphore firstMayEnd{0};
    std::binary_semaphore secondMayEnd{0};
    bool done = false;
    heldChain(firstMayEnd, secondMayEnd, done);
    firstMayEnd.release();
    QThreadPool::globalInstance()->waitForDone(); // the first job's end is posted
    // Delivered right after that end, in the same round: the second job ends before the round looks.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            secondMayEnd.release();
            QThreadPool::globalInstance()->waitForDone();
        },
        Qt::QueuedConnection);

    EXPECT_TRUE(leftwork::runOut(clock));
    EXPECT_TRUE(done) << "the second job's end was left undelivered";
    secondMayEnd.release();
    waitUntil([&] { return done; });
}

} // namespace
