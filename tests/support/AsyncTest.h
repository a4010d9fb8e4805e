#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <optional>

// Runs a coroutine to completion on the current thread's event loop and returns its result.
// Works for results without a default value too (Result<T, E>), which QCoro::waitFor cannot hold.
template <typename T> T await(QCoro::Task<T>&& task) {
    auto boxed = [](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> {
        co_return co_await std::move(inner);
    }(std::move(task));
    return *QCoro::waitFor(std::move(boxed));
}
inline void await(QCoro::Task<void>&& task) {
    QCoro::waitFor(std::move(task));
}

// Spins the event loop until condition() holds or the time runs out; returns whether it held.
// The default limit only ends a test whose event never comes: it is long enough for a loaded two-core
// machine running the sanitizer build, so a test never fails for being slow.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(90)) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
