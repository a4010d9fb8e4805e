#pragma once

#include "core/Clock.h"

// The computer's time, with sleeps that never end by themselves: work a program schedules for later
// (a push after an edit, a retried save) runs only when the test itself asks for it, however slowly
// the test runs, so nothing starts behind the test's back just before it ends.
class ParkedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { return m_parked.sleep(duration); }

private:
    ManualClock m_parked;
};
