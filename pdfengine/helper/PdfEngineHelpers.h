#pragma once

#include "core/Clock.h"
#include "pdfengine/PdfEngine.h"
#include "pdfengine/helper/PageImageMemory.h"

#include <QCoroTask>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <chrono>
#include <limits>
#include <map>
#include <memory>

class HelperLauncher;
class PdfEngineHelper;
class QObject;

// How PdfEngineHelpers runs its helpers.
struct PdfEngineHelperSettings {
    // Far longer than any page a reader would wait for takes QtPdf on a busy machine (a large scan's
    // render takes a second or two), far shorter than a user waits before giving up on the document.
    static constexpr std::chrono::milliseconds kCallLimit = std::chrono::seconds(20);

    QString program;       // empty: PdfEngineHelpers::defaultProgram()
    QStringList arguments; // given to it (a test helper's fault)
    // A call not answered in this long (on the clock) kills its helper; its page is then failed.
    std::chrono::milliseconds callLimit = kCallLimit;
    std::shared_ptr<Clock> clock; // null: the system's
    // Helpers kept started ahead, their engine loaded, so that no document waits for a process to start;
    // 0 for tests that count what is started. Two, so that a document opened right after another (two
    // side by side, a quick switch) still finds one that has readied its memory: each costs about 51 MB
    // resident while it waits.
    int spares = 2;
    // A spare taken is replaced once no helper has had a call for a whole step (on the clock), at the
    // latest after `replaceWithin`: a start (about 300 ms of a core) beside a document's first pages
    // doubled their time on two cores, and even a start forked from the server (40-54 ms of a core) made
    // a page of text's first screen about a third slower. The price: a document opened while none is left
    // (a third right after two others) waits for a start of its own, and its first screen finds memory
    // not readied (on the text PDF 81-94 ms against 46-52 with a ready spare).
    std::chrono::milliseconds quietStep = std::chrono::milliseconds(50);
    std::chrono::milliseconds replaceWithin = std::chrono::milliseconds(500);
    // Each helper's address space (RLIMIT_AS): room for the largest page a view asks for several times
    // over; a file that makes the engine grow past it ends the helper, not the machine's memory.
    quint64 addressSpace = quint64(2) << 30;
    // Helpers forked from a server of the helper program (its --fork-server mode), which has loaded the
    // engine once, rather than each started afresh (its process, dynamic loader and libraries, then the
    // engine). False for a program without that mode (tests' faulty helpers).
    bool forkServer = true;
};

// The program's PDF engine: each document's engine runs in a page helper process of its own
// (tavrin-pdf-helper; PdfHelperDocument forwards every call there), which holds at most its address
// space and answers each call within the call limit or is killed. So a file
// that makes the engine hang, crash or grow costs only its own helper: the program's memory does not
// grow with it, other documents never wait for it (each has its own helper, and QtPdf's process-wide
// lock is each helper's own), and the page it failed on shows that it could not be shown while the
// document's other pages are drawn by a fresh helper. Helpers are kept started ahead (their engine's
// library loaded, their memory readied), so that opening a document never waits for a process to start.
//
// Helpers are started by a HelperLauncher of its own, on the launcher's thread, at the normal priority
// (a reader waits for them) and with settings.addressSpace. Made on a thread with an event loop (the GUI
// thread), where the time limits run on the clock; used from any thread. Its end kills the spares (its
// documents hold it, so it outlives them: a document's helper ends with the document).
class PdfEngineHelpers final : public PdfEngine, public std::enable_shared_from_this<PdfEngineHelpers> {
public:
    using Settings = PdfEngineHelperSettings;

    static std::shared_ptr<PdfEngineHelpers> make(Settings settings = {});
    // The program's, made on first use on the application's thread with the system clock.
    static std::shared_ptr<PdfEngineHelpers> shared();
    // tavrin-pdf-helper beside the program, else in the build tree's program folder.
    static QString defaultProgram();
    ~PdfEngineHelpers() override;

    // A document whose calls go to a helper of its own.
    Result<std::unique_ptr<PdfEngineDocument>, QString> makeDocument() override;

    // A started helper for one document: a spare (one that has readied its memory first, else the one
    // started first; another is started in its place once the helpers are quiet; one on its way is waited
    // for) or a new one (and one started at once for the next document).
    Result<std::shared_ptr<PdfEngineHelper>, QString> take();

    // Holds a helper's call to the call limit while it lives: past it, the helper is killed.
    class Watched {
    public:
        Watched(std::shared_ptr<PdfEngineHelpers> helpers, quint64 id)
            : m_helpers(std::move(helpers)), m_id(id) {}
        ~Watched();
        Watched(const Watched&) = delete;
        Watched& operator=(const Watched&) = delete;
        // Whether the helper was killed for its time.
        bool timedOut() const;

    private:
        std::shared_ptr<PdfEngineHelpers> m_helpers;
        quint64 m_id;
    };
    Watched watch(std::shared_ptr<PdfEngineHelper> helper);

    // For tests and benchmarks: helpers started (those a document waited for among them), whether one
    // is started ahead, how many of those have readied their memory, calls in progress, helpers killed
    // at the call limit.
    int started() const;
    int startedOnDemand() const;
    bool hasSpare() const;
    int readySpares() const;
    int callsInProgress() const;
    int killedAtTimeLimit() const;

private:
    struct Spare;
    explicit PdfEngineHelpers(Settings settings);
    // Starts spares (at most `most`) until as many as the settings keep are there or on their way.
    void startSpare(int most = std::numeric_limits<int>::max());
    // Starts them once no call has been in progress for a quiet step, or replaceWithin has passed.
    void startSpareWhenQuiet();
    static QCoro::Task<> waitForQuiet(std::weak_ptr<PdfEngineHelpers> helpers, std::shared_ptr<Clock> clock,
                                      std::chrono::milliseconds step, std::chrono::milliseconds within);
    // A document takes a helper: the helpers count as busy for the wait's step. Whether a replacement
    // waits for quiet.
    bool taken();
    // One step of that wait: whether a helper was taken or called since the last one, or a call is in
    // progress.
    bool busySinceLastStep();
    // A helper started now, waited for.
    Result<std::shared_ptr<PdfEngineHelper>, QString> launch();
    static QCoro::Task<> watchCalls(std::weak_ptr<PdfEngineHelpers> helpers, std::shared_ptr<Clock> clock,
                                    std::chrono::milliseconds tick);
    // One tick of the watch: kills the helpers past the limit; false once nothing is left to watch.
    bool tick();

    struct Call {
        std::weak_ptr<PdfEngineHelper> helper;
        quint64 since = 0; // the tick it began in
        bool timedOut = false;
    };

    Settings m_settings;
    std::unique_ptr<HelperLauncher> m_launcher;
    std::shared_ptr<Spare> m_spare; // shared with a start on its way, which may outlive this
    std::shared_ptr<PageImageMemory> m_imageMemory = std::make_shared<PageImageMemory>(); // every helper's
    QObject* m_context = nullptr; // on the thread the watch runs on
    mutable QMutex m_lock;        // the calls and the counts
    std::map<quint64, Call> m_calls;
    quint64 m_nextCall = 1;
    quint64 m_ticks = 0;
    bool m_watching = false;
    bool m_replacing = false; // a replacement waits for quiet
    bool m_busy = false;      // taken or called since the wait's last step
    int m_started = 0;
    int m_startedOnDemand = 0;
    int m_killed = 0;
};
