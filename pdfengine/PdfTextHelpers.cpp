#include "pdfengine/PdfTextHelpers.h"

#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/PdfTextHelperPause.h"

#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

// A job's helper goes with it: killed now (a process ended already is not touched), deleted once the
// signal that may be running through it is over.
void deleteLaterProcess(PdfTextHelperProcess* process) {
    if (process) {
        process->disconnect();
        process->kill();
        process->deleteLater();
    }
}

} // namespace

int PdfTextHelpers::helpersThatHelp() {
    return std::clamp(QThread::idealThreadCount() - 1, 1, 4);
}

QString PdfTextHelpers::defaultProgram() {
    return PdfEngineLibrary::programBeside(QStringLiteral("tavrin-pdf-text"));
}

PdfTextHelpers::PdfTextHelpers(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_pause(std::make_shared<PdfTextHelperPause>()) {
    if (m_settings.program.isEmpty())
        m_settings.program = defaultProgram();
    if (m_settings.maxHelpers <= 0)
        m_settings.maxHelpers = helpersThatHelp();
    if (!m_settings.clock)
        m_settings.clock = Clock::system();
    m_settings.pageLimit = std::max(m_settings.pageLimit, std::chrono::milliseconds(4));
}

PdfTextHelpers::~PdfTextHelpers() {
    // Each helper is killed by its process's end, which waits for none.
    m_running.clear();
}

PdfTextHelpers::JobId PdfTextHelpers::submit(Job job) {
    const JobId id = m_nextId++;
    m_queue.emplace_back(id, std::move(job));
    startQueued();
    return id;
}

void PdfTextHelpers::cancel(JobId id) {
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [id](const auto& queued) { return queued.first == id; }),
                  m_queue.end());
    if (m_running.erase(id) > 0)
        startQueued();
}

void PdfTextHelpers::pause() {
    m_pause->pause();
}

void PdfTextHelpers::resume() {
    m_pause->resume();
}

void PdfTextHelpers::startQueued() {
    while (!m_queue.empty() && int(m_running.size()) < m_settings.maxHelpers) {
        auto [id, job] = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_started;
        auto started = PdfTextHelperProcess::start(m_settings.program, m_settings.arguments,
                                                   job.document->get(), job.range, m_settings.idle, m_pause);
        Running running{{nullptr, deleteLaterProcess}, std::move(job)};
        if (!started) {
            qWarning("The text helper could not run: %s", qPrintable(started.error()));
            // Its end is told from the event loop, never inside submit().
            QTimer::singleShot(0, this, [this, id] { ended(id, PdfTextHelperEnd::Refused); });
        } else {
            running.process.reset(std::move(started).value().release());
            PdfTextHelperProcess* process = running.process.get();
            connect(process, &PdfTextHelperProcess::pageRead, this,
                    [this, id](int page, const QString& text, int characterCount) {
                        const auto it = m_running.find(id);
                        if (it != m_running.end() && it->second.job.onPage)
                            it->second.job.onPage(page, text, characterCount);
                    });
            connect(process, &PdfTextHelperProcess::ended, this,
                    [this, id](PdfTextHelperEnd end) { ended(id, end); });
        }
        m_running.emplace(id, std::move(running));
    }
    if (!m_running.empty() && !m_watching) {
        m_watching = true;
        watch();
    }
}

void PdfTextHelpers::ended(JobId id, PdfTextHelperEnd end) {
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

QCoro::Task<> PdfTextHelpers::watch() {
    QPointer<PdfTextHelpers> self(this);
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

void PdfTextHelpers::checkTimeLimits() {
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
