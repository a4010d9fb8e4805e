#pragma once

#include "core/Clock.h"
#include "pdfengine/PdfTextHelperProcess.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class PdfTextHelperPause;

// How a PdfTextHelpers runs its helpers.
struct PdfTextHelperSettings {
    // Long enough for any page QtPdf reads in normal time on a busy machine, where an idle-class
    // process may wait seconds for a core.
    static constexpr std::chrono::milliseconds kPageLimit = std::chrono::seconds(30);

    QString program;       // empty: PdfTextHelpers::defaultProgram()
    QStringList arguments; // put before the helper's own (a test helper's fault)
    int maxHelpers = 0;    // 0: PdfTextHelpers::helpersThatHelp()
    // A helper that delivers no page for this long (time not paused) is killed.
    std::chrono::milliseconds pageLimit = kPageLimit;
    // Helpers run in the idle scheduling class (on cores nothing else wants); tests that need their
    // answers on a machine busy with other tests run them at the normal class.
    bool idle = true;
    std::shared_ptr<Clock> clock; // null: the system's
};

// The program's text helpers: runs helper processes that read the PDF engine's own text of documents'
// pages (tavrin-pdf-text), a bounded number at a time, each started in the idle class, stopped
// while the views render (pause()) and killed when it delivers no page for `pageLimit` (time not
// paused, on the injected clock). One pool serves every open document; a document's reading
// (PdfPageTexts) hands it ranges of pages as jobs. Lives on one thread (the GUI's): it only starts
// processes (posix_spawn, which copies nothing of the program) and takes their output as it comes;
// pause() and resume() may be called from any thread. Its end kills every helper and waits for none.
class PdfTextHelpers : public QObject {
    Q_OBJECT
public:
    using Settings = PdfTextHelperSettings;

    // One core is left to the program (the renderer); more than four helpers gain little, as each
    // opens the document again and they share the memory's bandwidth.
    static int helpersThatHelp();
    // tavrin-pdf-text beside the program, else in the build tree's program folder.
    static QString defaultProgram();

    explicit PdfTextHelpers(Settings settings = {}, QObject* parent = nullptr);
    ~PdfTextHelpers() override;

    using JobId = quint64;
    struct Job {
        std::shared_ptr<const FileDescriptor> document; // held open until the job ends
        PdfTextHelperProcess::Range range;
        // Called on the pool's thread; never after cancel() or the pool's end.
        // characterCount: the engine's count of the page's characters, -1 when not known.
        std::function<void(int page, const QString& text, int characterCount)> onPage;
        std::function<void(PdfTextHelperEnd end, int nextPage)> onEnd;
    };
    // Queues a job; it starts when a helper is free (jobs start in the order they came).
    JobId submit(Job job);
    // Drops a queued job or kills its helper; its callbacks are not called again.
    void cancel(JobId id);

    // Thread-safe and counted (PdfTextHelperPause).
    void pause();
    void resume();
    std::shared_ptr<PdfTextHelperPause> pauseControl() const { return m_pause; }

    int maxHelpers() const { return m_settings.maxHelpers; }
    int running() const { return int(m_running.size()); }
    // Helpers asked to start so far, those killed at their time limit, and the largest peak memory of
    // those that ended (kB): for tests and benchmarks.
    int started() const { return m_started; }
    int killedAtTimeLimit() const { return m_killed; }
    long peakHelperMemoryKb() const { return m_peakKb; }

private:
    struct Running {
        std::unique_ptr<PdfTextHelperProcess, void (*)(PdfTextHelperProcess*)> process;
        Job job;
        quint64 progressSeen = 0;
        std::chrono::milliseconds idle{0};
        bool killed = false;
    };
    void startQueued();
    void ended(JobId id, PdfTextHelperEnd end);
    QCoro::Task<> watch();
    void checkTimeLimits();

    Settings m_settings;
    std::shared_ptr<PdfTextHelperPause> m_pause;
    std::deque<std::pair<JobId, Job>> m_queue;
    std::map<JobId, Running> m_running;
    JobId m_nextId = 1;
    int m_started = 0;
    int m_killed = 0;
    long m_peakKb = 0;
    bool m_watching = false;
    quint64 m_pausesSeen = 0;
    bool m_pausedAtLastCheck = false;
};
