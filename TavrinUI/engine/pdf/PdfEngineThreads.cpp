#include "PdfEngineThreads.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <sched.h>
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
