#include "LibraryRefreshTasks.h"

#include "library/ReaderModel.h"
#include "workspace/WorkspaceController.h"

#include <algorithm>
#include <utility>

namespace {

QCoro::Task<> syncLibraryOf(QPointer<ReaderModel> model) {
    if (model)
        co_await model->syncLibrary();
}

QCoro::Task<> loadDocumentsOf(QPointer<ReaderModel> model, QUuid projectId) {
    if (model)
        co_await model->loadRemoteDocuments(projectId);
}

QCoro::Task<> reloadDocumentsOf(QPointer<ReaderModel> model, QUuid projectId) {
    if (model)
        co_await model->reloadRemoteDocuments(projectId);
}

QCoro::Task<bool> syncWorkspaceOf(QPointer<ReaderModel> model, QUuid projectId) {
    if (!model)
        co_return true;
    const auto workspace = model->workspaces().value(projectId);
    if (!workspace || !workspace->isRemote())
        co_return true;
    co_await workspace->sync();
    co_return !workspace->syncStatus().problem;
}

} // namespace

LibraryRefreshTasks::Operations LibraryRefreshTasks::Operations::of(ReaderModel* model) {
    QPointer<ReaderModel> weak(model);
    return {[weak] { return syncLibraryOf(weak); },
            [weak](QUuid projectId) { return loadDocumentsOf(weak, projectId); },
            [weak](QUuid projectId) { return reloadDocumentsOf(weak, projectId); },
            [weak](QUuid projectId) {
                return syncWorkspaceOf(weak, projectId);
            }};
}

LibraryRefreshTasks::LibraryRefreshTasks(Operations operations, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_operations(std::move(operations)),
      m_clock(clock ? std::move(clock) : Clock::system()) {}

LibraryRefreshTasks::~LibraryRefreshTasks() {
    stop();
}

void LibraryRefreshTasks::start(const std::optional<QUuid>& selected) {
    if (m_running)
        return;
    m_running = true;
    startListRun();
    startRun(selected);
}

void LibraryRefreshTasks::select(const std::optional<QUuid>& selected) {
    if (!m_running || selected == m_project)
        return;
    startRun(selected);
}

void LibraryRefreshTasks::stop() {
    m_running = false;
    ++m_run;
    ++m_listRun;
    m_project.reset();
}

void LibraryRefreshTasks::refreshProjectDocuments(const QUuid& projectId) {
    if (m_operations.reloadDocuments)
        m_operations.reloadDocuments(projectId);
    else if (m_operations.loadDocuments)
        m_operations.loadDocuments(projectId);
}

void LibraryRefreshTasks::refreshNow() {
    if (!m_running)
        return;
    const QDateTime now = m_clock->now();
    const auto isFresh = [&](const std::optional<QDateTime>& started) {
        return started && started->msecsTo(now) < std::chrono::milliseconds(kActivationGap).count();
    };
    const bool listIsFresh = isFresh(m_listSyncStarted);
    // A sync under way may have asked before what changed meanwhile: another follows it.
    if (!listIsFresh) {
        if (m_listSyncing)
            m_listAgain = true;
        else
            startListRun();
    }
    if (m_project && !m_refreshing && !isFresh(m_refreshStarted))
        startRun(m_project);
}

void LibraryRefreshTasks::startListRun() {
    const quint64 run = ++m_listRun;
    m_listSyncing = false;
    m_listAgain = false;
    if (m_operations.syncLibrary)
        listLoop(this, run, m_operations.syncLibrary, m_clock);
}

QCoro::Task<> LibraryRefreshTasks::listLoop(QPointer<LibraryRefreshTasks> self, quint64 run,
                                            std::function<QCoro::Task<>()> syncLibrary,
                                            std::shared_ptr<Clock> clock) {
    for (;;) {
        self->m_listSyncing = true;
        self->m_listSyncStarted = clock->now();
        co_await syncLibrary();
        if (!self || !self->isCurrentList(run))
            co_return;
        self->m_listSyncing = false;
        if (std::exchange(self->m_listAgain, false))
            continue;
        co_await clock->sleep(kListInterval);
        if (!self || !self->isCurrentList(run))
            co_return;
    }
}

void LibraryRefreshTasks::startRun(const std::optional<QUuid>& project) {
    const quint64 run = ++m_run;
    m_project = project;
    m_refreshing = false;
    if (project && (m_operations.loadDocuments || m_operations.syncWorkspace))
        runLoop(this, run, *project, m_operations, m_clock);
}

QCoro::Task<> LibraryRefreshTasks::runLoop(QPointer<LibraryRefreshTasks> self, quint64 run, QUuid project,
                                           Operations operations, std::shared_ptr<Clock> clock) {
    std::chrono::seconds retry = kFirstRetry;
    for (;;) {
        self->m_refreshing = true;
        self->m_refreshStarted = clock->now();
        // The two run side by side: a slow document list does not hold back the workspace's pull.
        std::optional<QCoro::Task<bool>> synced;
        if (operations.syncWorkspace)
            synced.emplace(operations.syncWorkspace(project));
        if (operations.loadDocuments)
            co_await operations.loadDocuments(project);
        const bool workspaceSynced = synced ? co_await std::move(*synced) : true;
        if (!self || !self->isCurrent(run))
            co_return;
        self->m_refreshing = false;
        std::chrono::seconds wait = kInterval;
        if (workspaceSynced) {
            retry = kFirstRetry;
        } else {
            wait = retry;
            retry = std::min(retry * 2, std::chrono::seconds(kInterval));
        }
        co_await clock->sleep(wait);
        if (!self || !self->isCurrent(run))
            co_return;
    }
}
