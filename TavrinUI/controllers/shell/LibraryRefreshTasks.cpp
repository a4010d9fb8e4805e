#include "LibraryRefreshTasks.h"

#include "library/ReaderModel.h"

namespace {

QCoro::Task<> syncLibraryOf(QPointer<ReaderModel> model) {
    if (model)
        co_await model->syncLibrary();
}

QCoro::Task<> loadDocumentsOf(QPointer<ReaderModel> model, QUuid projectId) {
    if (model)
        co_await model->loadRemoteDocuments(projectId);
}

} // namespace

LibraryRefreshTasks::Operations LibraryRefreshTasks::Operations::of(ReaderModel* model) {
    QPointer<ReaderModel> weak(model);
    return {[weak] { return syncLibraryOf(weak); },
            [weak](QUuid projectId) { return loadDocumentsOf(weak, projectId); }};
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
    if (m_operations.syncLibrary)
        m_operations.syncLibrary();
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
    m_project.reset();
}

void LibraryRefreshTasks::refreshProjectDocuments(const QUuid& projectId) {
    if (m_operations.loadDocuments)
        m_operations.loadDocuments(projectId);
}

void LibraryRefreshTasks::startRun(const std::optional<QUuid>& project) {
    const quint64 run = ++m_run;
    m_project = project;
    if (project && m_operations.loadDocuments)
        runLoop(this, run, *project, m_operations.loadDocuments, m_clock);
}

QCoro::Task<> LibraryRefreshTasks::runLoop(QPointer<LibraryRefreshTasks> self, quint64 run, QUuid project,
                                           std::function<QCoro::Task<>(QUuid)> load,
                                           std::shared_ptr<Clock> clock) {
    co_await load(project);
    while (self && self->isCurrent(run)) {
        co_await clock->sleep(kInterval);
        if (!self || !self->isCurrent(run))
            co_return;
        co_await load(project);
    }
}
