#include "pdfengine/text/TextHelperPool.h"

#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/text/TextHelperPause.h"

#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDocumentFd = 3;

// A job's helper goes with it: killed now (a process ended already is not touched), deleted once the
// signal that may be running through it is over.
void deleteLaterProcess(TextHelperProcess* process) {
    if (process) {
        process->disconnect();
        process->kill();
        process->deleteLater();
    }
}

} // namespace

int TextHelperPool::helpersThatHelp() {
    return std::clamp(QThread::idealThreadCount() - 1, 1, 4);
}

QString TextHelperPool::defaultProgram() {
    return PdfEngineLibrary::programBeside(QStringLiteral("tavrin-pdf-text"));
}

TextHelperPool::TextHelperPool(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_pause(std::make_shared<TextHelperPause>()),
      m_launcher(m_settings.launcher ? m_settings.launcher : std::make_shared<HelperLauncher>()) {
    if (m_settings.program.isEmpty())
        m_settings.program = defaultProgram();
    if (m_settings.maxHelpers <= 0)
        m_settings.maxHelpers = helpersThatHelp();
    if (!m_settings.clock)
        m_settings.clock = Clock::system();
    m_settings.pageLimit = std::max(m_settings.pageLimit, std::chrono::milliseconds(4));
}

TextHelperPool::~TextHelperPool() {
    // Each helper is killed by its process's end, which waits for none.
    m_running.clear();
}

TextHelperPool::JobId TextHelperPool::submit(Job job) {
    const JobId id = m_nextId++;
    m_queue.emplace_back(id, std::move(job));
    startQueued();
    return id;
}

void TextHelperPool::cancel(JobId id) {
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [id](const auto& queued) { return queued.first == id; }),
                  m_queue.end());
    if (m_running.erase(id) > 0)
        startQueued();
}

void TextHelperPool::startQueued() {
    while (!m_queue.empty() && int(m_running.size()) < m_settings.maxHelpers) {
        // Named, not a structured binding: clang 14 (the fuzzing tree) cannot capture one in a lambda.
        const JobId id = m_queue.front().first;
        Job job = std::move(m_queue.front().second);
        m_queue.pop_front();
        ++m_started;
        HelperCommand command;
        command.program = m_settings.program;
        command.arguments = m_settings.arguments;
        command.arguments << QStringLiteral("/dev/fd/%1").arg(kDocumentFd) << QString::number(job.range.first)
                          << QString::number(job.range.end);
        command.niceness = m_settings.niceness;
        command.addressSpace = Settings::kAddressSpace;
        command.hand(kDocumentFd, job.document);
        m_running.emplace(id, Running{{nullptr, deleteLaterProcess}, std::move(job)});
        int pipe[2];
        if (pipe2(pipe, O_CLOEXEC) != 0) {
            // Its end is told from the event loop, never inside submit().
            QTimer::singleShot(0, this, [this, id] { ended(id, TextHelperEnd::Refused); });
            continue;
        }
        auto output = std::make_shared<FileDescriptor>(pipe[0]);
        fcntl(output->get(), F_SETFL, fcntl(output->get(), F_GETFL) | O_NONBLOCK);
        // Only the helper holds the write end once it has started: its end closes the pipe.
        command.hand(STDOUT_FILENO, std::make_shared<const FileDescriptor>(pipe[1]));
        m_launcher->start(std::move(command), this, [this, id, output](HelperLauncher::Started started) {
            launched(id, std::move(started), std::move(*output));
        });
    }
    if (!m_running.empty() && !m_watching) {
        m_watching = true;
        watch();
    }
}

void TextHelperPool::launched(JobId id, HelperLauncher::Started started, FileDescriptor output) {
    const auto it = m_running.find(id);
    if (it == m_running.end())
        return; // cancelled while it started: it goes with `started`
    if (!started) {
        qWarning("The text helper could not run: %s", qPrintable(started.error()));
        ended(id, TextHelperEnd::Refused);
        return;
    }
    Running& running = it->second;
    running.process.reset(new TextHelperProcess(std::move(started).value(), std::move(output),
                                                running.job.range, m_pause, running.job.onPage));
    // A child, so that one let go of after the event loop has ended still goes with the pool.
    running.process->setParent(this);
    connect(running.process.get(), &TextHelperProcess::ended, this,
            [this, id](TextHelperEnd end) { ended(id, end); });
}

void TextHelperPool::ended(JobId id, TextHelperEnd end) {
    const auto it = m_running.find(id);
    if (it == m_running.end())
        return;
    Running running = std::move(it->second);
    m_running.erase(it);
    int next = running.job.range.first;
    if (running.process) {
        next = running.process->nextPage();
        m_peakKb = std::max(m_peakKb, running.process->peakMemoryKb());
    }
    startQueued();
    if (running.job.onEnd)
        running.job.onEnd(end, next);
}

QCoro::Task<> TextHelperPool::watch() {
    QPointer<TextHelperPool> self(this);
    const std::shared_ptr<Clock> clock = m_settings.clock;
    const auto tick = std::max(m_settings.pageLimit / 4, std::chrono::milliseconds(1));
    for (;;) {
        co_await clock->sleep(tick);
        if (!self)
            co_return;
        if (m_running.empty()) {
            m_watching = false;
            co_return;
        }
        checkTimeLimits();
    }
}

void TextHelperPool::checkTimeLimits() {
    const auto tick = std::max(m_settings.pageLimit / 4, std::chrono::milliseconds(1));
    const quint64 pauses = m_pause->pausesBegun();
    // A helper stopped at any time during the tick has not had the whole tick to work.
    const bool pausedNow = m_pause->isPaused();
    const bool stopped = pausedNow || m_pausedAtLastCheck || pauses != m_pausesSeen;
    m_pausesSeen = pauses;
    m_pausedAtLastCheck = pausedNow;
    std::vector<JobId> ids;
    for (const auto& [id, running] : m_running)
        ids.push_back(id);
    // Taking a helper's output calls back, and a callback may cancel jobs: each is looked up again.
    for (JobId id : ids) {
        auto it = m_running.find(id);
        if (it == m_running.end() || !it->second.process || it->second.killed ||
            it->second.process->hasEnded())
            continue;
        it->second.process->readAvailable();
        it = m_running.find(id);
        if (it == m_running.end())
            continue;
        Running& running = it->second;
        if (running.process->progress() != running.progressSeen) {
            running.progressSeen = running.process->progress();
            running.idle = std::chrono::milliseconds(0);
            continue;
        }
        if (stopped)
            continue;
        running.idle += tick;
        if (running.idle >= m_settings.pageLimit) {
            ++m_killed;
            running.killed = true;
            running.process->kill(); // ended(Failed) follows once it is gone
        }
    }
}
