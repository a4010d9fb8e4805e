#pragma once

#include "AsyncTest.h"
#include "core/ApiRequestFrame.h"
#include "core/Clock.h"

#include <QCoreApplication>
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

// Lets that work run out, waking sleepers an hour at a time; false when a request never ended. A
// round ends only once nothing is left: the events it delivers go on with the work they finish, and
// that may start more on the pool (a save whose end writes the next file and then syncs), which would
// otherwise finish after the window's test, start a request at the program's end and leak its task.
inline bool runOut(ManualClock& clock) {
    bool requestsEnded = true;
    for (int round = 0; round < 10; ++round) {
        requestsEnded = waitUntil([] { return !requestInFlight(); }) && requestsEnded;
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (clock.sleeperCount() == 0 && !requestInFlight() &&
            QThreadPool::globalInstance()->activeThreadCount() == 0)
            break;
        clock.advance(std::chrono::hours(1));
    }
    return requestsEnded;
}

} // namespace leftwork
