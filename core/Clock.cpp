#include "core/Clock.h"

#include <QTimer>
#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace {
// Every coroutine waiting on a clock, listed while it waits. A sleep still pending when the program
// ends (or when a test's clock is dropped with sleepers) is then memory in use, not a leak for the
// sanitizer build to report; anything else a coroutine loses still shows.
class PendingSleeps {
public:
    void add(std::coroutine_handle<> sleeper) {
        const std::lock_guard lock(m_mutex);
        m_sleepers.insert(sleeper.address());
    }
    void remove(std::coroutine_handle<> sleeper) {
        const std::lock_guard lock(m_mutex);
        m_sleepers.erase(sleeper.address());
    }

private:
    std::mutex m_mutex;
    std::unordered_set<void*> m_sleepers;
};

PendingSleeps& pendingSleeps() {
    static PendingSleeps* const sleeps = new PendingSleeps; // never destroyed: it outlives every sleeper
    return *sleeps;
}

// Sleeps on a single-shot timer of the calling thread.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { co_await SleepAwaiter{duration}; }

private:
    struct SleepAwaiter {
        std::chrono::milliseconds duration;

        bool await_ready() const noexcept { return duration.count() <= 0; }
        void await_suspend(std::coroutine_handle<> handle) {
            pendingSleeps().add(handle);
            QTimer::singleShot(duration, [handle] {
                pendingSleeps().remove(handle);
                handle.resume();
            });
        }
        void await_resume() const noexcept {}
    };
};
} // namespace

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) {}

struct ManualClock::SleepAwaiter {
    ManualClock& clock;
    QDateTime deadline;
    bool await_ready() const noexcept { return clock.m_now >= deadline; }
    void await_suspend(std::coroutine_handle<> handle) {
        pendingSleeps().add(handle);
        clock.m_sleepers.push_back({deadline, handle});
    }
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
    std::stable_sort(m_sleepers.begin(), m_sleepers.end(),
                     [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
    // A woken sleeper may sleep again, which appends to m_sleepers: take the due ones out first.
    std::vector<std::coroutine_handle<>> due;
    auto firstLater = std::find_if(m_sleepers.begin(), m_sleepers.end(),
                                   [this](const Sleeper& s) { return s.deadline > m_now; });
    for (auto it = m_sleepers.begin(); it != firstLater; ++it)
        due.push_back(it->handle);
    m_sleepers.erase(m_sleepers.begin(), firstLater);
    for (auto handle : due) {
        pendingSleeps().remove(handle);
        handle.resume();
    }
}
