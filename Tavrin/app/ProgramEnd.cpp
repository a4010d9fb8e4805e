#include "ProgramEnd.h"

#include "pdf/PdfEngineThreads.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThreadPool>

namespace {
// Whether Qt's teardown has work of the user's to do (the clipboard's or selection's contents).
bool teardownMatters() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && (clipboard->ownsClipboard() || clipboard->ownsSelection());
}
} // namespace

void ProgramEnd::finishUnlessTeardownMatters(int code) {
    // The PDF engine's work, unless the program lets it go (as its main does).
    PdfEngineThreads::waitAsTheApplicationsEndWould();
    // What the workspaces and the library save is written on the global pool; a job cut short
    // would leave a file half written. With no job running or queued (a queued job means every thread
    // is busy) there is nothing to wait for, and the idle threads need no joining: the process's end
    // stops them.
    QThreadPool* const pool = QThreadPool::globalInstance();
    if (pool->activeThreadCount() > 0)
        pool->waitForDone();
    if (teardownMatters())
        return;
    PdfEngineThreads::endProcessNow(code);
}
