#include "ReaderModel.h"
#include "workspace/WorkspaceController.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace {

// Registers the space and tells the model, whose document refreshes may have stopped at a 404.
QCoro::Task<Result<Done, TransportFailure>> registerWorkspaceSpace(std::shared_ptr<APISyncTransport> transport,
                                                                  QUuid projectId, QString title,
                                                                  QPointer<ReaderModel> model) {
    auto registered = co_await transport->ensureSpace(projectId, title);
    if (registered && model)
        model->noteSpaceRegistered(projectId);
    co_return registered;
}

} // namespace

std::shared_ptr<WorkspaceController> ReaderModel::workspace(const QUuid& projectId) {
    if (const auto cached = m_workspaces.constFind(projectId); cached != m_workspaces.constEnd())
        return *cached;

    std::shared_ptr<SyncTransport> syncTransport;
    WorkspaceController::ProvisionSpace provisionSpace;
    auto api = transport();
    const LibraryProject* project = findProject(projectId);
    if (api && project && canSync(*project)) {
        auto shared = std::make_shared<APISyncTransport>(*api);
        syncTransport = shared;
        // Captures values only: the title the project has now, whatever it is called later.
        provisionSpace = [shared, projectId, title = project->title, model = QPointer<ReaderModel>(this)] {
            return registerWorkspaceSpace(shared, projectId, title, model);
        };
    }
    auto controller = std::make_shared<WorkspaceController>(
        projectId, projectId, snapshotPath(projectId).value_or(QString()), std::move(syncTransport),
        std::move(provisionSpace), m_serverClock);
    connect(controller.get(), &WorkspaceController::saveFailureChanged, this, &ReaderModel::saveFailureChanged);
    m_workspaces.insert(projectId, controller);
    Q_EMIT workspacesChanged();
    return controller;
}

bool ReaderModel::hasUnpushedWorkspaceChanges() const {
    return std::any_of(m_workspaces.cbegin(), m_workspaces.cend(), [](const auto& workspace) {
        return workspace->isRemote() && workspace->hasPendingChanges();
    });
}

QCoro::Task<bool> ReaderModel::pushWorkspaces(std::chrono::milliseconds limit) {
    // Each push holds its controller until it ends, whatever happens to the model meanwhile.
    QList<std::shared_ptr<WorkspaceController>> pending;
    for (const auto& workspace : std::as_const(m_workspaces))
        if (workspace->isRemote() && workspace->hasPendingChanges())
            pending.append(workspace);
    std::vector<QCoro::Task<bool>> pushes;
    for (const auto& workspace : std::as_const(pending))
        pushes.push_back(workspace->pushPending(limit));
    bool allPushed = true;
    for (auto& push : pushes)
        allPushed = co_await std::move(push) && allPushed;
    co_return allPushed;
}
