#include "ReaderModel.h"
#include "workspace/WorkspaceController.h"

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
        provisionSpace = [shared, projectId, title = project->title] {
            return shared->ensureSpace(projectId, title);
        };
    }
    auto controller = std::make_shared<WorkspaceController>(
        projectId, projectId, snapshotPath(projectId).value_or(QString()), std::move(syncTransport),
        std::move(provisionSpace), m_serverClock);
    connect(controller.get(), &WorkspaceController::saveFailureChanged, this, &ReaderModel::saveFailureChanged);
    connect(controller.get(), &WorkspaceController::damageChanged, this, &ReaderModel::workspaceDamageChanged);
    m_workspaces.insert(projectId, controller);
    Q_EMIT workspacesChanged();
    // Its store may have been loaded, and found damage, before this controller was made.
    if (controller->damage())
        Q_EMIT workspaceDamageChanged();
    return controller;
}
