#include "pdfengine/helper/PdfEngineHelpers.h"

#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/helper/PdfEngineHelper.h"
#include "pdfengine/helper/PdfHelperDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QThread>
#include <algorithm>

namespace {

// The watch looks at calls this many times a call limit: a call is killed between one and 1.25 limits.
constexpr quint64 kTicksPerLimit = 4;

} // namespace

std::shared_ptr<PdfEngineHelpers> PdfEngineHelpers::make(Settings settings) {
    std::shared_ptr<PdfEngineHelpers> helpers(new PdfEngineHelpers(std::move(settings)));
    QMutexLocker lock(&helpers->m_lock);
    helpers->startSpareLocked();
    return helpers;
}

std::shared_ptr<PdfEngineHelpers> PdfEngineHelpers::shared() {
    static const std::shared_ptr<PdfEngineHelpers> helpers = [] {
        std::shared_ptr<PdfEngineHelpers> made = make();
        if (QCoreApplication* application = QCoreApplication::instance())
            made->m_context->moveToThread(application->thread());
        return made;
    }();
    return helpers;
}

QString PdfEngineHelpers::defaultProgram() {
    const QString name = QStringLiteral("tavrin-pdf-helper");
    const QStringList folders = PdfEngineLibrary::searchPaths();
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return folders.isEmpty() ? name : QDir(folders.first()).filePath(name);
}

PdfEngineHelpers::PdfEngineHelpers(Settings settings)
    : m_settings(std::move(settings)), m_context(new QObject) {
    if (m_settings.program.isEmpty())
        m_settings.program = defaultProgram();
    if (!m_settings.clock)
        m_settings.clock = Clock::system();
    m_settings.callLimit = std::max(m_settings.callLimit, std::chrono::milliseconds(kTicksPerLimit));
}

PdfEngineHelpers::~PdfEngineHelpers() {
    if (m_context->thread() == QThread::currentThread())
        delete m_context;
    else
        m_context->deleteLater();
}

Result<std::unique_ptr<PdfEngineDocument>, QString> PdfEngineHelpers::makeDocument() {
    return std::unique_ptr<PdfEngineDocument>(std::make_unique<PdfHelperDocument>(shared_from_this()));
}

void PdfEngineHelpers::startSpareLocked() {
    if (!m_settings.spare || m_spare || m_spareStarting)
        return;
    m_spareStarting = true;
    ++m_started;
    PdfHelperLaunch::launchLater(
        m_settings.program, m_settings.arguments,
        [weak = weak_from_this()](Result<PdfHelperLaunch::Launched, QString> launched) {
            std::shared_ptr<PdfEngineHelper> helper;
            if (launched)
                helper = std::make_shared<PdfEngineHelper>(std::move(launched).value());
            else
                qWarning("The page helper could not run: %s", qPrintable(launched.error()));
            // With no one to take it, it is killed here.
            const std::shared_ptr<PdfEngineHelpers> self = weak.lock();
            if (!self)
                return;
            QMutexLocker lock(&self->m_lock);
            self->m_spareStarting = false;
            self->m_spare = std::move(helper);
            self->m_spareArrived.wakeAll();
        });
}

Result<std::shared_ptr<PdfEngineHelper>, QString> PdfEngineHelpers::take() {
    {
        QMutexLocker lock(&m_lock);
        // One on its way is nearer than a new one.
        while (m_spareStarting && !m_spare)
            m_spareArrived.wait(&m_lock);
        if (m_spare && !m_spare->hasFailed()) {
            std::shared_ptr<PdfEngineHelper> spare = std::move(m_spare);
            startSpareLocked();
            return spare;
        }
        m_spare.reset();
        ++m_started;
        ++m_startedOnDemand;
    }
    auto launched = PdfHelperLaunch::launch(m_settings.program, m_settings.arguments);
    {
        QMutexLocker lock(&m_lock);
        startSpareLocked();
    }
    if (!launched)
        return launched.error();
    return std::make_shared<PdfEngineHelper>(std::move(launched).value());
}

PdfEngineHelpers::Watched PdfEngineHelpers::watch(std::shared_ptr<PdfEngineHelper> helper) {
    QMutexLocker lock(&m_lock);
    const quint64 id = m_nextCall++;
    m_calls[id] = Call{helper, m_ticks, false};
    if (!m_watching) {
        m_watching = true;
        QMetaObject::invokeMethod(
            m_context,
            [weak = weak_from_this(), clock = m_settings.clock,
             tick = m_settings.callLimit / kTicksPerLimit] { watchCalls(weak, clock, tick); },
            Qt::QueuedConnection);
    }
    return Watched(shared_from_this(), id);
}

PdfEngineHelpers::Watched::~Watched() {
    QMutexLocker lock(&m_helpers->m_lock);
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
    QMutexLocker lock(&m_lock);
    return m_spare != nullptr;
}

int PdfEngineHelpers::callsInProgress() const {
    QMutexLocker lock(&m_lock);
    return int(m_calls.size());
}

int PdfEngineHelpers::killedAtTimeLimit() const {
    QMutexLocker lock(&m_lock);
    return m_killed;
}
