#include "WorkspaceRegistry.h"

#include "workspace/WorkspaceController.h"

#include <QPointer>

namespace {

// Registers the space and says so: the library's document refreshes may have stopped at a 404.
QCoro::Task<Result<Done, TransportFailure>> registerSpace(std::shared_ptr<APISyncTransport> transport,
                                                          QUuid projectId, QString title,
                                                          QPointer<WorkspaceRegistry> registry) {
    auto registered = co_await transport->ensureSpace(projectId, title);
    if (registered && registry)
        Q_EMIT registry->spaceRegistered(projectId);
    co_return registered;
}

} // namespace

WorkspaceRegistry::WorkspaceRegistry(std::shared_ptr<ServerAlignedClock> clock, quint64 textWriter,
                                     QObject* parent)
    : QObject(parent), m_clock(std::move(clock)), m_textWriter(textWriter) {}

WorkspaceRegistry::~WorkspaceRegistry() = default;

std::shared_ptr<WorkspaceController> WorkspaceRegistry::find(const QUuid& projectId) const {
    return m_workspaces.value(projectId);
}

std::shared_ptr<WorkspaceController> WorkspaceRegistry::make(const QUuid& projectId,
                                                             const QString& snapshotPath,
                                                             std::optional<APISyncTransport> sync,
                                                             const QString& title) {
    std::shared_ptr<SyncTransport> syncTransport;
    WorkspaceController::ProvisionSpace provisionSpace;
    if (sync) {
        auto shared = std::make_shared<APISyncTransport>(std::move(*sync));
        syncTransport = shared;
        // Captures values only: the title the project has now, whatever it is called later.
        provisionSpace = [shared, projectId, title, registry = QPointer<WorkspaceRegistry>(this)] {
            return registerSpace(shared, projectId, title, registry);
        };
    }
    auto controller = std::make_shared<WorkspaceController>(
        projectId, projectId, snapshotPath, std::move(syncTransport), std::move(provisionSpace), m_clock);
    controller->setDevice(m_textWriter);
    connect(controller.get(), &WorkspaceController::saveFailureChanged, this,
            &WorkspaceRegistry::saveFailureChanged);
    connect(controller.get(), &WorkspaceController::damageChanged, this, &WorkspaceRegistry::damageChanged);
    m_workspaces.insert(projectId, controller);
    Q_EMIT workspacesChanged();
    // Its store may have been loaded, and found damage, before this controller was made.
    if (controller->damage())
        Q_EMIT damageChanged();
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
