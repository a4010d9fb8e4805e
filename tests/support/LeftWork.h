#pragma once

#include "AsyncTest.h"
#include "core/ApiRequestFrame.h"
#include "core/Clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkReply>
#include <QThreadPool>
#include <algorithm>

// What a closed window or program leaves behind (a save on the pool, a push just sent, a task asleep
// on the clock) finishes and finds its objects gone; a task still waiting when a test ends is a
// coroutine frame the leak checker reports.
namespace leftwork {

// Whether a request on this thread's shared manager, which outlives any window, is still running.
inline bool requestInFlight() {
    const auto replies = ApiRequestFrame::threadManager()->findChildren<QNetworkReply*>();
    return std::any_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return !r->isFinished(); });
}

// Counts, while it lives, what this thread delivers that can carry work on: a job's end (a future's
// watcher), a queued call (a continuation, a reply's data, a zero-time single shot) and a deferred
// delete (a destructor may start a save).
class CarriedWork final : public QObject {
public:
    CarriedWork() { QCoreApplication::instance()->installEventFilter(this); }
    ~CarriedWork() override { QCoreApplication::instance()->removeEventFilter(this); }
    int delivered() const { return m_delivered; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::FutureCallOut || type == QEvent::MetaCall || type == QEvent::DeferredDelete)
            ++m_delivered;
        return false;
    }

private:
    int m_delivered = 0;
};

// Lets the pool's jobs and what their ends carry on run out, without moving any clock.
inline void runOutPool() {
    for (int round = 0; round < 10; ++round) {
        const CarriedWork carried;
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        if (carried.delivered() == 0 && QThreadPool::globalInstance()->activeThreadCount() == 0)
            return;
    }
}

// Lets that work run out, waking sleepers an hour at a time; false when a request never ended. The
// events a round delivers go on with the work they finish, and that may start more on the pool (a save
// whose end writes the next file and then syncs), which would otherwise finish after the window's test,
// start a request at the program's end and leak its task. A job started that way can end before the
// round looks, its end posted but not yet delivered, so an idle pool does not show that nothing is left:
// a round ends the wait only when it delivered nothing that carries work on, after the pool was idle
// and every ended job's end was posted. A round goes one step down each chain, so the bound is far
// above the longest a window leaves (keys typed just before it closed: each save's jobs, then the push).
inline bool runOut(ManualClock& clock) {
    bool requestsEnded = true;
    for (int round = 0; round < 100; ++round) {
        const CarriedWork carried;
        requestsEnded = waitUntil([] { return !requestInFlight(); }) && requestsEnded;
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (carried.delivered() == 0 && clock.sleeperCount() == 0 && !requestInFlight() &&
            QThreadPool::globalInstance()->activeThreadCount() == 0)
            break;
        clock.advance(std::chrono::hours(1));
    }
    return requestsEnded;
}

} // namespace leftwork
