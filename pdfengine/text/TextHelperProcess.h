#pragma once

#include "core/FileDescriptor.h"
#include "pdfengine/process/HelperLauncher.h"
#include "pdfengine/text/PageTextFrames.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TextHelperPause;
class QSocketNotifier;

// How a helper's run ended.
enum class TextHelperEnd {
    Finished, // every page of its range was delivered
    Refused,  // its engine could not open the document, or the helper could not be started: no page
    Failed,   // it crashed, was killed, or wrote what it should not: pages from nextPage() on were not
              // delivered
};

// The program's side of one running text helper (tavrin-pdf-text, or a stand-in for tests) reading pages
// [first, end) of a document: takes its output as it comes on the thread that made it (a socket
// notifier: nothing blocks), checks every frame against what was asked (the document's page count, the
// pages in order) and hands each page straight to `onPage`. The first frame that fails ends the helper
// and nothing after it is delivered. The helper is listed with the program's pause while it runs. Lives
// on one thread; its end kills the helper and waits for nothing (the launcher reaps it). Deleted with
// deleteLater() from its own signals' receivers.
class TextHelperProcess : public QObject {
    Q_OBJECT
public:
    struct Range {
        int first = 0;
        int end = 0;
        int pageCount = 0; // the document's, as the program's engine opened it
    };
    // characterCount: the engine's count of the page's characters, -1 when not known.
    using OnPage = std::function<void(int page, const QString& text, int characterCount)>;

    // `output`: the read end of the helper's standard output.
    TextHelperProcess(LaunchedHelper helper, FileDescriptor output, Range range,
                      std::shared_ptr<TextHelperPause> pause, OnPage onPage);
    ~TextHelperProcess() override;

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
    // Once, when the process is gone.
    void ended(TextHelperEnd end);

private:
    void take(const PageTextFrames::Frame& frame);
    void refuseOutput();
    void stopReading();
    void reap();

    LaunchedHelper m_helper;
    FileDescriptor m_output;
    Range m_range;
    std::shared_ptr<TextHelperPause> m_pause;
    OnPage m_onPage;
    QSocketNotifier* m_outputNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    PageTextFrames::Reader m_frames;
    bool m_opened = false;
    bool m_done = false;    // End taken
    bool m_refused = false; // Refused taken
    bool m_bad = false;     // output refused or helper killed: nothing more is taken
    bool m_ended = false;
    int m_next = 0;
    quint64 m_progress = 0;
    long m_peakKb = 0;
};
