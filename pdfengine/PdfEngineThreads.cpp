#include "pdfengine/PdfEngineThreads.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

std::atomic<bool> waitedForAtExit{true};

void waitAtApplicationEnd() {
    if (waitedForAtExit)
        PdfEngineThreads::pool().waitForDone();
}

} // namespace

QThreadPool& PdfEngineThreads::pool() {
    // Made once and never destroyed: a pool's destructor waits for its jobs, which is what the
    // program's end must be able to skip. Its jobs mostly wait for a render, so it has room for more
    // than one per core.
    static QThreadPool* const made = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(std::max(4, 2 * QThread::idealThreadCount()));
        qAddPostRoutine(waitAtApplicationEnd);
        return pool;
    }();
    return *made;
}

void PdfEngineThreads::leaveRunningWorkAtExit() {
    waitedForAtExit = false;
}

int PdfEngineThreads::exitProcess(int code) {
    if (pool().waitForDone(0))
        return code;
    std::fflush(nullptr);
    std::_Exit(code);
}

namespace {

// What the threads of one forEachPart share; a helper that starts after the call returned still holds
// it, and finds every part taken.
struct SharedParts {
    size_t parts = 0;
    const std::function<void(size_t)>* work = nullptr; // valid while parts are left
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable allDone;
    size_t done = 0;

    void run() {
        for (size_t part = next++; part < parts; part = next++) {
            (*work)(part);
            std::lock_guard<std::mutex> locked(lock);
            if (++done == parts)
                allDone.notify_all();
        }
    }
};

} // namespace

void PdfEngineThreads::forEachPart(size_t parts, int helpers, const std::function<void(size_t)>& work) {
    if (parts == 0)
        return;
    auto shared = std::make_shared<SharedParts>();
    shared->parts = parts;
    shared->work = &work;
    const int started = std::clamp(helpers, 0, int(std::min<size_t>(parts, 64)) - 1);
    for (int helper = 0; helper < started; ++helper)
        pool().start([shared] { shared->run(); });
    shared->run();
    std::unique_lock<std::mutex> locked(shared->lock);
    shared->allDone.wait(locked, [&] { return shared->done == shared->parts; });
}
