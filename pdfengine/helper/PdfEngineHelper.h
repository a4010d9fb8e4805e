#pragma once

#include "core/Result.h"
#include "pdfengine/helper/PageImageMemory.h"
#include "pdfengine/helper/PdfHelperCalls.h"
#include "pdfengine/helper/PdfHelperChannel.h"
#include "pdfengine/process/HelperLauncher.h"

#include <QImage>
#include <QMutex>
#include <QString>
#include <atomic>

// One page helper process as the program holds it. Its calls are made one at a time on the caller's
// thread, which waits for the answer (never the GUI thread: PdfHelperDocument's calls come from a
// renderer's worker or a pool thread). Every answer is checked against its call (PdfHelperCalls), and an
// image's memory file before it is read: a sealed memory file at least the image's size. A helper that
// answers with damage is killed; one that is gone (crashed, killed at its time limit, or killed by kill())
// fails every call from then on. Its end kills the process, which its launcher reaps: nothing waits for it
// here.
class PdfEngineHelper {
public:
    // `socket`: the program's end of the socket whose other end the helper has as its descriptor 3;
    // `ready`: the reading end of a pipe whose other end it has as its descriptor 4, written to once it
    // has readied its memory (PdfHelperServe::serve), or none; `imageMemory`: where its images are copied
    // (shared by the helpers of one program).
    PdfEngineHelper(LaunchedHelper launched, FileDescriptor socket, FileDescriptor ready = {},
                    std::shared_ptr<PageImageMemory> imageMemory = std::make_shared<PageImageMemory>());
    ~PdfEngineHelper();
    PdfEngineHelper(const PdfEngineHelper&) = delete;
    PdfEngineHelper& operator=(const PdfEngineHelper&) = delete;

    struct Answered {
        PdfHelperCalls::Answer answer;
        QImage image; // an Image answer's pixels, read from its memory file
    };
    // The call's answer; or why there is none, the helper then done with. `descriptor` travels with the
    // call (Open's document); pageCount is the document's (-1 before it is opened).
    Result<Answered, QString> call(const PdfHelperCalls::Call& call, int pageCount, int descriptor = -1);
    // The same in two halves, so that the caller works while the helper does: send() the call (its
    // number, or why it could not go, the helper then done with), then receive() its answer, before any
    // other call is sent.
    Result<quint32, QString> send(const PdfHelperCalls::Call& call, int descriptor = -1);
    Result<Answered, QString> receive(const PdfHelperCalls::Call& call, quint32 number, int pageCount);
    // Ends the process (from any thread): a call in progress fails.
    void kill();
    bool hasFailed() const { return m_failed; }
    // Whether it said that it has readied its memory for its first pages (never asks it; from any thread).
    bool isReady();
    pid_t pid() const { return m_launched.pid(); }

    // An Image answer's pixels in a memory file a helper handed over, copied into an image of `memory`: the
    // helper lays its next page in the same file, and a copy into memory this process has touched costs
    // less than a mapping's first touch (in the paint) and its end (on the GUI thread). Only a sealed
    // memory file at least the image's size is read, the image from its start (lines without padding).
    static Result<QImage, QString> readImage(int file, QSize size, int bytesPerLine, PageImageMemory& memory);

private:
    Result<Answered, QString> fail(QString why);

    LaunchedHelper m_launched;
    PdfHelperChannel m_channel;
    std::shared_ptr<PageImageMemory> m_imageMemory;
    QMutex m_readyLock;
    FileDescriptor m_ready; // closed once it has said so
    bool m_isReady = false;
    quint32 m_next = 1;
    std::atomic<bool> m_failed{false};
};
