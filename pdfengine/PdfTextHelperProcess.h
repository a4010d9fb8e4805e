#pragma once

#include "core/FileDescriptor.h"
#include "core/Result.h"
#include "pdfengine/PdfTextFrames.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <sys/types.h>

class PdfTextHelperPause;
class QSocketNotifier;

// How a helper's run ended.
enum class PdfTextHelperEnd {
    Finished, // every page of its range was delivered
    Refused,  // its engine could not open the document, or the helper could not be started: no page
    Failed,   // it crashed, was killed, or wrote what it should not: pages from nextPage() on were not
              // delivered
};

// One running text helper (tavrin-pdf-text, or a stand-in for tests) reading pages [first, end) of a
// document: started without copying the program (posix_spawn), its output taken as it comes on the
// thread that started it (a socket notifier: nothing blocks), every frame checked against what was
// asked (the document's page count, the pages in order). The first frame that fails ends the helper
// and nothing after it is delivered. Lives on one thread; its end never waits for the process. Deleted
// with deleteLater() from its own signals' receivers.
class PdfTextHelperProcess : public QObject {
    Q_OBJECT
public:
    struct Range {
        int first = 0;
        int end = 0;
        int pageCount = 0; // the document's, as the program's engine opened it
    };

    // Runs `program` with `arguments` followed by "/dev/fd/3", first and end, the document open as
    // its descriptor 3 and its output to a pipe; in the idle scheduling class when `idle` (it then runs
    // only on a core nothing else wants). The helper is listed
    // with `pause` while it runs.
    static Result<std::unique_ptr<PdfTextHelperProcess>, QString>
    start(const QString& program, const QStringList& arguments, int documentFd, Range range, bool idle,
          std::shared_ptr<PdfTextHelperPause> pause);
    ~PdfTextHelperProcess() override;

    const Range& range() const { return m_range; }
    // The first page of the range not delivered.
    int nextPage() const { return m_next; }
    // Frames taken so far (the document opened, each page): what its time limit watches.
    quint64 progress() const { return m_progress; }
    // Takes what the helper has written so far now (the notifier's turn may not have come yet).
    void readAvailable();
    // Ends the helper; nothing more is delivered, and ended(Failed) follows once it is gone.
    void kill();
    bool hasEnded() const { return m_ended; }
    // The helper's peak resident memory (kB) once it has ended.
    long peakMemoryKb() const { return m_peakKb; }

Q_SIGNALS:
    void pageRead(int page, const QString& text, int characterCount);
    // Once, when the process is gone.
    void ended(PdfTextHelperEnd end);

private:
    PdfTextHelperProcess(pid_t pid, FileDescriptor pidfd, FileDescriptor output, Range range,
                         std::shared_ptr<PdfTextHelperPause> pause);
    void take(const PdfTextFrames::Frame& frame);
    void refuseOutput();
    void stopReading();
    void reap();

    pid_t m_pid;
    FileDescriptor m_pidfd;
    FileDescriptor m_output;
    Range m_range;
    std::shared_ptr<PdfTextHelperPause> m_pause;
    QSocketNotifier* m_outputNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    PdfTextFrames::Reader m_frames;
    bool m_opened = false;
    bool m_done = false;    // End taken
    bool m_refused = false; // Refused taken
    bool m_bad = false;     // output refused or helper killed: nothing more is taken
    bool m_ended = false;
    int m_next = 0;
    quint64 m_progress = 0;
    long m_peakKb = 0;
};
