#pragma once

#include <cstddef>
#include <functional>

class QThreadPool;

// The pool for the PDF engine's work whose results may be wanted by no one by the time it ends: a
// renderer's end (which waits for its worker's render in progress: QtPdf cannot stop one), a document's
// end, quick images. By default the application's end waits for it as it does for Qt's global pool.
// The program itself lets that work go at its end instead (a closed document's render is of no use,
// and a scan's takes seconds), while still waiting for the global pool, where what it saves is written:
// leaveRunningWorkAtExit, then exitProcess.
class PdfEngineThreads {
public:
    static QThreadPool& pool();
    // From now on the application's end does not wait for the engine's work.
    static void leaveRunningWorkAtExit();
    // For the program's main, once the application has ended: `code` to return when the engine's work
    // is done; otherwise the process ends here with `code` (output flushed), without running the static
    // destructors, which that work may still use.
    static int exitProcess(int code);
    // Runs work(part) for every part from 0 to parts - 1, on the calling thread and on up to `helpers`
    // threads of the pool beside it; returns once every part is done. A helper that starts later finds
    // nothing left, and never calls work.
    static void forEachPart(size_t parts, int helpers, const std::function<void(size_t)>& work);
};
