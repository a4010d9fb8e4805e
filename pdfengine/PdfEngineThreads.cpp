#include "pdfengine/PdfEngineThreads.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

std::atomic<bool> waitedForAtExit{true};

void waitAtApplicationEnd() {
    if (waitedForAtExit)
        PdfEngineThreads::pool().waitForDone();
}

// The process ends only once each of its threads has run to its end, and a thread in the idle
// scheduling class (the text index's) may wait for a core for most of a second on a busy machine: every
// such thread is raised to the normal class first.
void raiseIdleThreads() {
#ifdef Q_OS_LINUX
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return;
    while (const dirent* task = readdir(tasks)) {
        const int id = std::atoi(task->d_name);
        if (id > 0 && sched_getscheduler(id) == SCHED_IDLE) {
            sched_param normal{};
            sched_setscheduler(id, SCHED_OTHER, &normal);
        }
    }
    closedir(tasks);
#endif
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
    raiseIdleThreads();
    std::fflush(nullptr);
    std::_Exit(code);
}

void PdfEngineThreads::lowerCurrentThread() {
#ifdef Q_OS_LINUX
    // QThread's priorities below normal change nothing for a thread in Linux's normal class (its range
    // is one value), and the idle class would starve the helper on a busy machine: a thread's own nice
    // value does it. At 10 a thread weighs about a tenth of one at 0 when both want a core.
    constexpr int lowered = 10;
    const int id = gettid();
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, id);
    if (errno == 0 && now < lowered)
        setpriority(PRIO_PROCESS, id, lowered);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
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
