#include "BoundedWait.h"

#include "WaitQueue.h"

namespace {

struct Race {
    bool finished = false;
    bool decided = false;
    WaitQueue waiting;

    void decide() {
        if (decided)
            return;
        decided = true;
        waiting.resumeAll();
    }
};

QCoro::Task<> runWork(std::shared_ptr<Race> race, std::function<QCoro::Task<>()> work) {
    co_await work();
    race->finished = true;
    race->decide();
}

QCoro::Task<> runLimit(std::shared_ptr<Race> race, std::shared_ptr<Clock> clock,
                       std::chrono::milliseconds limit) {
    co_await clock->sleep(limit);
    race->decide();
}

} // namespace

QCoro::Task<bool> finishesWithin(std::function<QCoro::Task<>()> work, std::shared_ptr<Clock> clock,
                                 std::chrono::milliseconds limit) {
    auto race = std::make_shared<Race>();
    // Both start at once and run until their first wait.
    runWork(race, std::move(work));
    if (!race->decided)
        runLimit(race, std::move(clock), limit);
    if (!race->decided)
        co_await race->waiting.wait();
    co_return race->finished;
}
