/*
 * Returns the cached workspace controller for a project, or creates one with its snapshot path,
 * giving it the transport and title only when the project can sync.
 */
#include "ReaderModel.h"

std::shared_ptr<WorkspaceController> ReaderModel::workspace(const QUuid& projectId) {
    if (auto cached = m_registry->find(projectId))
        return cached;
    std::optional<APISyncTransport> sync;
    QString title;
    const LibraryProject* project = findProject(projectId);
    if (project && canSync(*project)) {
        sync = transport();
        title = project->title;
    }
    return m_registry->make(projectId, snapshotPath(projectId).value_or(QString()), std::move(sync), title);
}
