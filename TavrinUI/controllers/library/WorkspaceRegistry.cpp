#include "WorkspaceRegistry.h"

#include "workspace/WorkspaceController.h"

WorkspaceRegistry::WorkspaceRegistry(std::shared_ptr<ServerAlignedClock> clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)) {}

WorkspaceRegistry::~WorkspaceRegistry() = default;

std::shared_ptr<WorkspaceController> WorkspaceRegistry::find(const QUuid& projectId) const {
    return m_workspaces.value(projectId);
}

std::shared_ptr<WorkspaceController> WorkspaceRegistry::make(const QUuid& projectId, const QString& snapshotPath,
                                                             std::optional<APISyncTransport> sync,
                                                             const QString& title) {
    std::shared_ptr<SyncTransport> syncTransport;
    WorkspaceController::ProvisionSpace provisionSpace;
    if (sync) {
        auto shared = std::make_shared<APISyncTransport>(std::move(*sync));
        syncTransport = shared;
        // Captures values only: the title the project has now, whatever it is called later.
        provisionSpace = [shared, projectId, title] { return shared->ensureSpace(projectId, title); };
    }
    auto controller = std::make_shared<WorkspaceController>(projectId, projectId, snapshotPath,
                                                            std::move(syncTransport), std::move(provisionSpace), m_clock);
    connect(controller.get(), &WorkspaceController::saveFailureChanged, this, &WorkspaceRegistry::saveFailureChanged);
    m_workspaces.insert(projectId, controller);
    Q_EMIT workspacesChanged();
    return controller;
}

bool WorkspaceRegistry::remove(const QUuid& projectId) {
    if (m_workspaces.remove(projectId) == 0)
        return false;
    Q_EMIT workspacesChanged();
    return true;
}

void WorkspaceRegistry::clear() {
    m_workspaces.clear();
    Q_EMIT workspacesChanged();
}

std::optional<QString> WorkspaceRegistry::saveFailure() const {
    for (const auto& workspace : m_workspaces) {
        if (auto failure = workspace->saveFailure())
            return failure;
    }
    return std::nullopt;
}
