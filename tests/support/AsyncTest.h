#pragma once

#include <QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>

// Runs a coroutine to completion on the current thread's event loop and returns its result.
template <typename T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }
inline void await(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

// Spins the event loop until condition() holds or the time runs out; returns whether it held.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
