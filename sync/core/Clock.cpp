/*
 * Supplies the real clock and a manual one whose time moves only when advance or set is called. A
 * ManualClock sleep queues its coroutine with a deadline, and each time change resumes every
 * sleeper whose deadline has been reached, inside that call.
 */
#include "Clock.h"

#include <algorithm>

#include <QCoroTimer>

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { co_await QCoro::sleepFor(duration); }
};
} // namespace

std::shared_ptr<Clock> Clock::system() {
    // Created on the first call; every caller shares the same instance.
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) {}

struct ManualClock::SleepAwaiter {
    ManualClock& clock;
    QDateTime deadline;
    // A deadline already reached, as for a zero sleep, completes without suspending.
    bool await_ready() const noexcept { return clock.m_now >= deadline; }
    void await_suspend(std::coroutine_handle<> handle) { clock.m_sleepers.push_back({deadline, handle}); }
    void await_resume() const noexcept {}
};

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration) {
    co_await SleepAwaiter{*this, m_now.addMSecs(duration.count())};
}

void ManualClock::advance(std::chrono::milliseconds duration) {
    m_now = m_now.addMSecs(duration.count());
    wakeDueSleepers();
}

void ManualClock::set(const QDateTime& time) {
    m_now = time;
    wakeDueSleepers();
}

void ManualClock::wakeDueSleepers() {
    // Stable sorting resumes sleepers by deadline and, for equal deadlines, in the order they went
    // to sleep.
    std::stable_sort(m_sleepers.begin(), m_sleepers.end(),
                     [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
    // A woken sleeper may sleep again, which appends to m_sleepers: take the due ones out first.
    std::vector<std::coroutine_handle<>> due;
    // A deadline equal to the current time is due; setting the time backwards wakes nobody.
    auto firstLater = std::find_if(m_sleepers.begin(), m_sleepers.end(),
                                   [this](const Sleeper& s) { return s.deadline > m_now; });
    for (auto it = m_sleepers.begin(); it != firstLater; ++it)
        due.push_back(it->handle);
    m_sleepers.erase(m_sleepers.begin(), firstLater);
    for (auto handle : due)
        handle.resume();
}
