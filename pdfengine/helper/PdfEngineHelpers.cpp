/*
 * Keeps helper processes started ahead, hands one to each document, and holds every helper call to
 * a time limit. Spares live in Spare under its own lock, shared with the launcher's callbacks,
 * which push arrived helpers and wake take(); m_lock guards the watched calls, the counts and the
 * quiet flags. take() picks a spare or launches one and waits, then asks for a replacement at once
 * or through waitForQuiet; watch() registers a call and starts watchCalls, whose tick() kills
 * helpers past the limit.
 */
#include "pdfengine/helper/PdfEngineHelpers.h"

#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/helper/PdfEngineHelper.h"
#include "pdfengine/helper/PdfHelperDocument.h"
#include "pdfengine/process/HelperLauncher.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QWaitCondition>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The watch looks at calls this many times a call limit: a call is killed between one and 1.25 limits.
constexpr quint64 kTicksPerLimit = 4;
// Where a helper finds its end of the socket, and the pipe on which it says that it is ready.
constexpr int kSocketFd = 3;
constexpr int kReadyFd = 4;

// The command carries the helper's ends of the socket and the pipe; the program's ends wait here
// until a PdfEngineHelper takes them.
struct Command {
    HelperCommand command;
    FileDescriptor socket; // the program's end
    FileDescriptor ready;  // the pipe's reading end
};

Result<Command, QString> commandFor(const PdfEngineHelperSettings& settings) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return QStringLiteral("no socket: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    Command made{{}, FileDescriptor(ends[0]), {}};
    // Not kept here: once the helper has it, the helper's end is the helper's alone, so that its end
    // closes the socket.
    made.command.hand(kSocketFd, std::make_shared<const FileDescriptor>(ends[1]));
    int pipeEnds[2];
    // Without a pipe the helper still starts; its ready descriptor stays closed, so isReady()
    // never reports it and take() falls back to the oldest spare.
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) {
        made.ready = FileDescriptor(pipeEnds[0]);
        made.command.hand(kReadyFd, std::make_shared<const FileDescriptor>(pipeEnds[1]));
    }
    made.command.program = settings.program;
    made.command.arguments = settings.arguments;
    made.command.addressSpace = settings.addressSpace;
    if (settings.forkServer)
        made.command.forkServerArguments = {QStringLiteral("--fork-server")};
    return made;
}

} // namespace

// The helper started ahead: shared with a start on its way (whose answer comes on the launcher's
// thread), so that it may outlive the helpers' end.
struct PdfEngineHelpers::Spare {
    QMutex lock;
    QWaitCondition arrived;
    std::deque<std::shared_ptr<PdfEngineHelper>> helpers; // the one started first first
    // Starts on their way: take() waits on `arrived` while this is above 0 and no helper is there.
    int starting = 0;
};

std::shared_ptr<PdfEngineHelpers> PdfEngineHelpers::make(Settings settings) {
    std::shared_ptr<PdfEngineHelpers> helpers(new PdfEngineHelpers(std::move(settings)));
    // The constructor is private, so every object is owned by a shared_ptr and the
    // shared_from_this and weak_from_this calls in watch() and the quiet wait find an owner.
    helpers->startSpare();
    return helpers;
}

std::shared_ptr<PdfEngineHelpers> PdfEngineHelpers::shared() {
    static const std::shared_ptr<PdfEngineHelpers> helpers = [] {
        std::shared_ptr<PdfEngineHelpers> made = make();
        // Moved to the application's thread so the watch and the quiet wait, queued to m_context,
        // run on its event loop whichever thread first calls shared().
        if (QCoreApplication* application = QCoreApplication::instance())
            made->m_context->moveToThread(application->thread());
        return made;
    }();
    return helpers;
}

QString PdfEngineHelpers::defaultProgram() {
    return PdfEngineLibrary::programBeside(QStringLiteral("tavrin-pdf-helper"));
}

PdfEngineHelpers::PdfEngineHelpers(Settings settings)
    : m_settings(std::move(settings)), m_launcher(std::make_unique<HelperLauncher>()),
      m_spare(std::make_shared<Spare>()), m_context(new QObject) {
    if (m_settings.program.isEmpty())
        m_settings.program = defaultProgram();
    if (!m_settings.clock)
        m_settings.clock = Clock::system();
    // The watch sleeps callLimit / 4 per tick; this floor of 4 ms keeps that tick at 1 ms or more,
    // never 0.
    m_settings.callLimit = std::max(m_settings.callLimit, std::chrono::milliseconds(kTicksPerLimit));
}

PdfEngineHelpers::~PdfEngineHelpers() {
    // On another thread m_context is handed to deleteLater, so its own thread deletes it.
    if (m_context->thread() == QThread::currentThread())
        delete m_context;
    else
        m_context->deleteLater();
    QMutexLocker lock(&m_spare->lock);
    // A start still on its way holds Spare itself, not this, so its callback stays valid after
    // this ends.
    m_spare->helpers.clear();
}

Result<std::unique_ptr<PdfEngineDocument>, QString> PdfEngineHelpers::makeDocument() {
    return std::unique_ptr<PdfEngineDocument>(std::make_unique<PdfHelperDocument>(shared_from_this()));
}

void PdfEngineHelpers::startSpare(int most) {
    for (int started = 0; started < most; ++started) {
        {
            QMutexLocker lock(&m_spare->lock);
            // The slot is reserved under the lock before the start, so concurrent callers never
            // exceed `spares`: with 2, one waiting and one starting, this returns at once.
            if (int(m_spare->helpers.size()) + m_spare->starting >= m_settings.spares)
                return;
            ++m_spare->starting;
        }
        {
            QMutexLocker lock(&m_lock);
            ++m_started;
        }
        auto command = commandFor(m_settings);
        // Holds Spare rather than this, since the launcher may answer later; it frees the reserved
        // slot whether or not a helper came, and wakes take().
        const auto arrived = [spare = m_spare](std::shared_ptr<PdfEngineHelper> helper) {
            QMutexLocker lock(&spare->lock);
            --spare->starting;
            if (helper)
                spare->helpers.push_back(std::move(helper));
            spare->arrived.wakeAll();
        };
        if (!command) {
            qWarning("The page helper could not run: %s", qPrintable(command.error()));
            // Gives the reserved slot back, so no take() waits for a start that never runs.
            arrived(nullptr);
            return;
        }
        auto ends = std::make_shared<Command>(std::move(command).value());
        m_launcher->start(std::move(ends->command), [arrived, ends, memory = m_imageMemory](
                                                        HelperLauncher::Started started) {
            if (!started) {
                qWarning("The page helper could not run: %s", qPrintable(started.error()));
                arrived(nullptr);
                return;
            }
            arrived(std::make_shared<PdfEngineHelper>(std::move(started).value(), std::move(ends->socket),
                                                      std::move(ends->ready), memory));
        });
    }
}

Result<std::shared_ptr<PdfEngineHelper>, QString> PdfEngineHelpers::launch() {
    {
        QMutexLocker lock(&m_lock);
        ++m_started;
        ++m_startedOnDemand;
    }
    auto command = commandFor(m_settings);
    if (!command)
        return command.error();
    auto started = std::make_shared<std::promise<HelperLauncher::Started>>();
    auto future = started->get_future();
    m_launcher->start(std::move(command->command), [started](HelperLauncher::Started launched) {
        started->set_value(std::move(launched));
    });
    HelperLauncher::Started launched = future.get();
    if (!launched)
        return launched.error();
    return std::make_shared<PdfEngineHelper>(std::move(launched).value(), std::move(command->socket),
                                             std::move(command->ready), m_imageMemory);
}

Result<std::shared_ptr<PdfEngineHelper>, QString> PdfEngineHelpers::take() {
    std::shared_ptr<PdfEngineHelper> spare;
    {
        QMutexLocker lock(&m_spare->lock);
        // One on its way is nearer than a new one.
        while (m_spare->starting > 0 && m_spare->helpers.empty())
            m_spare->arrived.wait(&m_spare->lock);
        auto& helpers = m_spare->helpers;
        // A spare that died while waiting is dropped rather than given to a document.
        helpers.erase(std::remove_if(helpers.begin(), helpers.end(),
                                     [](const auto& helper) { return helper->hasFailed(); }),
                      helpers.end());
        // isReady() reads each spare's pipe without blocking; with none ready, the front one,
        // started first, is taken.
        auto chosen = std::find_if(helpers.begin(), helpers.end(),
                                   [](const auto& helper) { return helper->isReady(); });
        if (chosen == helpers.end())
            chosen = helpers.begin();
        if (chosen != helpers.end()) {
            spare = std::move(*chosen);
            helpers.erase(chosen);
        }
    }
    // taken() also marks the helpers busy. With two spares: the first take starts the quiet wait;
    // the second finds m_replacing set and adds none; a third finds no spare, sees the wait
    // pending, starts one now and launches its own.
    const bool waiting = taken();
    // This document's first pages go first, also when it took the last spare: a start beside them cost a
    // page of text's first screen a third more. With none to take, this document waits for a start of its
    // own anyway, and one is started now for the next; any other replacement still waits for quiet (two
    // starts beside a document's first pages would take both cores of a small machine).
    if (spare)
        startSpareWhenQuiet();
    else if (waiting)
        startSpare(1);
    else
        startSpare();
    if (spare)
        return spare;
    return launch();
}

void PdfEngineHelpers::startSpareWhenQuiet() {
    QMutexLocker lock(&m_lock);
    if (m_replacing)
        return;
    m_replacing = true;
    // Queued onto m_context's thread; the coroutine holds this weakly, so a pending wait never
    // keeps the helpers alive.
    QMetaObject::invokeMethod(
        m_context,
        [weak = weak_from_this(), clock = m_settings.clock, step = m_settings.quietStep,
         within = m_settings.replaceWithin] { waitForQuiet(weak, clock, step, within); },
        Qt::QueuedConnection);
}

QCoro::Task<> PdfEngineHelpers::waitForQuiet(std::weak_ptr<PdfEngineHelpers> helpers,
                                             std::shared_ptr<Clock> clock, std::chrono::milliseconds step,
                                             std::chrono::milliseconds within) {
    // With step 50 ms and within 500 ms: the take() that began the wait set m_busy, so the step at
    // 50 ms is busy; the earliest break is at 100 ms, the latest at 500 ms.
    for (std::chrono::milliseconds waited{0}; waited < within;) {
        co_await clock->sleep(step);
        waited += step;
        const std::shared_ptr<PdfEngineHelpers> self = helpers.lock();
        if (!self)
            co_return;
        if (!self->busySinceLastStep())
            break;
    }
    if (const std::shared_ptr<PdfEngineHelpers> self = helpers.lock()) {
        {
            QMutexLocker lock(&self->m_lock);
            // Cleared before startSpare(), so a later take() may begin a new wait.
            self->m_replacing = false;
        }
        self->startSpare();
    }
}

bool PdfEngineHelpers::taken() {
    QMutexLocker lock(&m_lock);
    // The document taking one loads before it calls.
    m_busy = true;
    return m_replacing;
}

bool PdfEngineHelpers::busySinceLastStep() {
    QMutexLocker lock(&m_lock);
    const bool busy = !m_calls.empty() || m_busy;
    m_busy = false;
    return busy;
}

PdfEngineHelpers::Watched PdfEngineHelpers::watch(std::shared_ptr<PdfEngineHelper> helper) {
    QMutexLocker lock(&m_lock);
    const quint64 id = m_nextCall++;
    // The call's start is the current tick count; the helper is held weakly, so watching never
    // keeps its process alive.
    m_calls[id] = Call{helper, m_ticks, false};
    m_busy = true;
    // At most one watch runs; tick() clears m_watching once it finds no call, and the next watch()
    // starts another.
    if (!m_watching) {
        m_watching = true;
        QMetaObject::invokeMethod(
            m_context,
            [weak = weak_from_this(), clock = m_settings.clock,
             tick = m_settings.callLimit / kTicksPerLimit] { watchCalls(weak, clock, tick); },
            Qt::QueuedConnection);
    }
    // Watched holds this strongly, so the object outlives each call it times.
    return Watched(shared_from_this(), id);
}

PdfEngineHelpers::Watched::~Watched() {
    QMutexLocker lock(&m_helpers->m_lock);
    // Removes the call whether it finished or timed out; a watch left with no call ends at its
    // next tick.
    m_helpers->m_calls.erase(m_id);
}

bool PdfEngineHelpers::Watched::timedOut() const {
    QMutexLocker lock(&m_helpers->m_lock);
    const auto it = m_helpers->m_calls.find(m_id);
    return it != m_helpers->m_calls.end() && it->second.timedOut;
}

QCoro::Task<> PdfEngineHelpers::watchCalls(std::weak_ptr<PdfEngineHelpers> helpers,
                                           std::shared_ptr<Clock> clock, std::chrono::milliseconds tick) {
    for (;;) {
        co_await clock->sleep(tick);
        const std::shared_ptr<PdfEngineHelpers> self = helpers.lock();
        if (!self || !self->tick())
            co_return;
    }
}

bool PdfEngineHelpers::tick() {
    QMutexLocker lock(&m_lock);
    ++m_ticks;
    for (auto& [id, call] : m_calls) {
        // With a 20 s limit the tick is 5 s: a call registered at tick 7 is killed when m_ticks
        // reaches 12 (12 − 7 = 5 > 4); tick 8 came 0–5 s after it began, so the kill falls 20–25 s
        // in. timedOut keeps it to one kill.
        if (call.timedOut || m_ticks - call.since <= kTicksPerLimit)
            continue;
        call.timedOut = true;
        ++m_killed;
        if (const std::shared_ptr<PdfEngineHelper> helper = call.helper.lock())
            helper->kill();
    }
    if (!m_calls.empty())
        return true;
    m_watching = false;
    return false;
}

int PdfEngineHelpers::started() const {
    QMutexLocker lock(&m_lock);
    return m_started;
}

int PdfEngineHelpers::startedOnDemand() const {
    QMutexLocker lock(&m_lock);
    return m_startedOnDemand;
}

bool PdfEngineHelpers::hasSpare() const {
    QMutexLocker lock(&m_spare->lock);
    return !m_spare->helpers.empty();
}

int PdfEngineHelpers::readySpares() const {
    QMutexLocker lock(&m_spare->lock);
    return int(std::count_if(m_spare->helpers.begin(), m_spare->helpers.end(),
                             [](const auto& helper) { return helper->isReady(); }));
}

int PdfEngineHelpers::callsInProgress() const {
    QMutexLocker lock(&m_lock);
    return int(m_calls.size());
}

int PdfEngineHelpers::killedAtTimeLimit() const {
    QMutexLocker lock(&m_lock);
    return m_killed;
}
