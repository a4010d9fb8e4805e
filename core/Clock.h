#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

// The one source of time for edits, sleeps, debounces and back-offs, so that tests can run
// them without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // UTC
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;

    // The real clock, shared by the whole program.
    static std::shared_ptr<Clock> system();
};

// A clock for tests: time stands still until advance() moves it; sleepers whose deadline it
// reaches are resumed inside advance(), in deadline order.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));

    QDateTime now() const override { return m_now; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    void advance(std::chrono::milliseconds duration);
    void set(const QDateTime& time);
    int sleeperCount() const { return int(m_sleepers.size()); }

private:
    struct Sleeper {
        QDateTime deadline;
        std::coroutine_handle<> handle;
    };
    struct SleepAwaiter;
    void wakeDueSleepers();

    QDateTime m_now;
    std::vector<Sleeper> m_sleepers;
};
