#include "ReaderModel.h"
#include "workspace/WorkspaceController.h"

#include <algorithm>
#include <vector>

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

bool ReaderModel::hasUnpushedWorkspaceChanges() const {
    const auto& all = workspaces();
    return std::any_of(all.cbegin(), all.cend(), [](const auto& workspace) {
        return workspace->isRemote() && workspace->hasPendingChanges();
    });
}

QCoro::Task<bool> ReaderModel::pushWorkspaces(std::chrono::milliseconds limit) {
    // Each push holds its controller until it ends, whatever happens to the model meanwhile.
    QList<std::shared_ptr<WorkspaceController>> pending;
    for (const auto& workspace : workspaces())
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
