#include "PdfEngineThreads.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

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
