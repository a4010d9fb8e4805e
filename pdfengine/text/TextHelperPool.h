#pragma once

#include "core/Clock.h"
#include "pdfengine/text/TextHelperProcess.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class HelperLauncher;
class TextHelperPause;

// How a TextHelperPool runs its helpers.
struct TextHelperSettings {
    // Long enough for any page QtPdf reads in normal time on a busy machine, where a helper at the
    // lowest priority may wait seconds for a core.
    static constexpr std::chrono::milliseconds kPageLimit = std::chrono::seconds(30);
    // The lowest priority that still progresses: every other process of the user comes first, yet a
    // helper is never starved for good under load (as in the idle scheduling class).
    static constexpr int kNiceness = 19;
    // A helper's address space (a helper's peak is 25–60 MB on long manuals).
    static constexpr quint64 kAddressSpace = quint64(2) << 30;

    QString program;       // empty: TextHelperPool::defaultProgram()
    QStringList arguments; // put before the helper's own (a test helper's fault)
    int maxHelpers = 0;    // 0: TextHelperPool::helpersThatHelp()
    // A helper that delivers no page for this long (time not paused) is killed.
    std::chrono::milliseconds pageLimit = kPageLimit;
    // Tests that need their answers on a machine busy with other tests run them at 0.
    int niceness = kNiceness;
    std::shared_ptr<HelperLauncher> launcher; // null: one of its own
    std::shared_ptr<Clock> clock;             // null: the system's
};

// The program's text helpers: runs helper processes that read the PDF engine's own text of documents'
// pages (tavrin-pdf-text), a bounded number at a time, each at nice 19 under a 2 GB address-space
// bound, stopped while the views render (pauseControl(), held by the renderers' workers) and killed
// when it delivers no page for `pageLimit` (time not paused, on the injected clock). One pool serves
// every open document; a document's reading (PageTextReading) hands it ranges of pages as jobs. Lives
// on one thread (the GUI's), where it takes the helpers' output as it comes; the helpers are started
// off it by a HelperLauncher, which kills them with the program whatever state they are in. Its end
// kills every helper and waits for none.
class TextHelperPool : public QObject {
    Q_OBJECT
public:
    using Settings = TextHelperSettings;

    // One core is left to the program (the renderer); more than four helpers gain little, as each
    // opens the document again and they share the memory's bandwidth.
    static int helpersThatHelp();
    // tavrin-pdf-text beside the program, else in the build tree's program folder.
    static QString defaultProgram();

    explicit TextHelperPool(Settings settings = {}, QObject* parent = nullptr);
    ~TextHelperPool() override;

    using JobId = quint64;
    struct Job {
        std::shared_ptr<const FileDescriptor> document; // held open until the job ends
        TextHelperProcess::Range range;
        // Called by the helper's process on the pool's thread; never after cancel() or the pool's end.
        TextHelperProcess::OnPage onPage;
        std::function<void(TextHelperEnd end, int nextPage)> onEnd;
    };
    // Queues a job; it starts when a helper is free (jobs start in the order they came).
    JobId submit(Job job);
    // Drops a queued job or kills its helper; its callbacks are not called again.
    void cancel(JobId id);

    // Stops every helper while held (counted, from any thread: TextHelperPause::Held).
    std::shared_ptr<TextHelperPause> pauseControl() const { return m_pause; }

    int maxHelpers() const { return m_settings.maxHelpers; }
    int running() const { return int(m_running.size()); }
    // Helpers asked to start so far, those killed at their time limit, and the largest peak memory of
    // those that ended (kB): for tests and benchmarks.
    int started() const { return m_started; }
    int killedAtTimeLimit() const { return m_killed; }
    long peakHelperMemoryKb() const { return m_peakKb; }

private:
    struct Running {
        // None while the helper is being started.
        std::unique_ptr<TextHelperProcess, void (*)(TextHelperProcess*)> process;
        Job job;
        quint64 progressSeen = 0;
        std::chrono::milliseconds idle{0};
        bool killed = false;
    };
    void startQueued();
    void launched(JobId id, HelperLauncher::Started started, FileDescriptor output);
    void ended(JobId id, TextHelperEnd end);
    QCoro::Task<> watch();
    void checkTimeLimits();

    Settings m_settings;
    std::shared_ptr<TextHelperPause> m_pause;
    std::shared_ptr<HelperLauncher> m_launcher;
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
