#include "core/Strand.h"

#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Jobs handed over in bursts, each burst while the jobs before it still run or just after the line ran
// empty, on a pool of several threads: every job runs once, in order, never beside another.
TEST(Strand, RunsEveryJobOnceInOrderOneAtATime) {
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    std::vector<int> ran;
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    {
        Strand strand(&pool);
        int next = 0;
        for (int burst = 0; burst < 1000; ++burst) {
            for (int i = 0; i < 1 + burst % 7; ++i)
                strand.post([&, n = next++] {
                    overlapped = overlapped || ++inside > 1;
                    ran.push_back(n);
                    --inside;
                });
            if (burst % 3 == 0)
                pool.waitForDone();
        }
    }
    pool.waitForDone();
    ASSERT_FALSE(overlapped);
    ASSERT_GT(ran.size(), 0u);
    for (size_t i = 0; i < ran.size(); ++i)
        ASSERT_EQ(ran[i], int(i));
}

// The strand's end waits for nothing: it returns while a job is held up, and the jobs handed over
// behind that one still run after it, in order.
TEST(Strand, ItsEndLeavesTheJobsHandedOverToRun) {
    QThreadPool pool;
    QSemaphore entered, proceed, ended, done;
    std::vector<int> ran;
    auto strand = std::make_unique<Strand>(&pool);
    strand->post([&] {
        entered.release();
        proceed.acquire();
        ran.push_back(0);
    });
    strand->post([&] { ran.push_back(1); });
    strand->post([&] {
        ran.push_back(2);
        done.release();
    });
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    std::thread ender([&] {
        strand.reset();
        ended.release();
    });
    const bool endedWhileHeld = ended.tryAcquire(1, 10000);
    proceed.release();
    ender.join();
    EXPECT_TRUE(endedWhileHeld);
    ASSERT_TRUE(done.tryAcquire(1, 10000));
    pool.waitForDone();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

} // namespace
