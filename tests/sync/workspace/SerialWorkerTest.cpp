#include "core/SerialWorker.h"

#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Workers sharing one pool each run their jobs in the order handed over and never two at once, while
// the pool's threads serve them all.
TEST(SerialWorker, WorkersOnASharedPoolKeepTheirOrderAndNeverOverlap) {
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    constexpr int kWorkers = 3;
    constexpr int kJobs = 300;
    struct Seen {
        std::vector<int> order;
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
    };
    std::vector<std::unique_ptr<SerialWorker>> workers;
    std::vector<std::unique_ptr<Seen>> seen;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(std::make_unique<SerialWorker>(pool));
        seen.push_back(std::make_unique<Seen>());
    }
    for (int job = 0; job < kJobs; ++job) {
        for (int w = 0; w < kWorkers; ++w) {
            workers[size_t(w)]->post([into = seen[size_t(w)].get(), job] {
                if (into->inside++ > 0)
                    ++into->overlaps;
                into->order.push_back(job);
                --into->inside;
            });
        }
    }
    for (int w = 0; w < kWorkers; ++w) {
        workers[size_t(w)]->wait();
        EXPECT_EQ(seen[size_t(w)]->overlaps.load(), 0);
        ASSERT_EQ(seen[size_t(w)]->order.size(), size_t(kJobs));
        for (int job = 0; job < kJobs; ++job)
            EXPECT_EQ(seen[size_t(w)]->order[size_t(job)], job);
    }
}

// A worker on a shared pool ends without waiting for its jobs: those handed over still run, in order,
// after its end (a worker on a thread of its own waits for them instead).
TEST(SerialWorker, OnASharedPoolItsEndWaitsForNoJob) {
    QThreadPool pool;
    QSemaphore held;
    auto ran = std::make_shared<std::vector<int>>();
    {
        SerialWorker worker(pool);
        worker.post([&held, ran] {
            held.acquire();
            ran->push_back(1);
        });
        worker.post([ran] { ran->push_back(2); });
    }
    EXPECT_TRUE(ran->empty());
    held.release();
    pool.waitForDone();
    EXPECT_EQ(*ran, (std::vector<int>{1, 2}));
}

} // namespace
