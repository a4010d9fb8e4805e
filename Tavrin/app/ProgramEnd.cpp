#include "ProgramEnd.h"

#include "pdf/PdfEngineThreads.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThreadPool>

bool ProgramEnd::teardownMatters() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && (clipboard->ownsClipboard() || clipboard->ownsSelection());
}

void ProgramEnd::finishUnlessTeardownMatters(int code) {
    // What the workspaces and the library save is written on the global pool; a job cut short
    // would leave a file half written.
    QThreadPool::globalInstance()->waitForDone();
    if (teardownMatters())
        return;
    PdfEngineThreads::endProcessNow(code);
}
