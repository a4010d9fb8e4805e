#include "WorkspaceSyncNotice.h"

#include "PropertyUpdate.h"
#include "library/ReaderModel.h"
#include "workspace/WorkspaceController.h"

WorkspaceSyncNotice::WorkspaceSyncNotice(ReaderModel* model, QObject* parent)
    : QObject(parent), m_model(model) {
    if (m_model)
        connect(m_model, &ReaderModel::workspacesChanged, this, &WorkspaceSyncNotice::follow);
}

void WorkspaceSyncNotice::setProject(const std::optional<QUuid>& projectId) {
    if (projectId == m_project)
        return;
    m_project = projectId;
    follow();
}

void WorkspaceSyncNotice::follow() {
    WorkspaceController* workspace = nullptr;
    if (m_model && m_project)
        workspace = m_model->workspaces().value(*m_project).get();
    if (workspace != m_workspace) {
        disconnect(m_statusConnection);
        m_workspace = workspace;
        if (workspace)
            m_statusConnection = connect(workspace, &WorkspaceController::syncStatusChanged, this,
                                         &WorkspaceSyncNotice::update);
    }
    update();
}

void WorkspaceSyncNotice::update() {
    std::optional<QString> text;
    if (m_workspace && m_workspace->isRemote())
        text = textFor(m_workspace->syncStatus());
    updateProperty(this, m_text, text, &WorkspaceSyncNotice::textChanged);
}

std::optional<QString> WorkspaceSyncNotice::textFor(const WorkspaceSyncStatus& status) {
    if (!status.problem)
        return std::nullopt;
    QString text = *status.problem == WorkspaceSyncStatus::Problem::Offline
                       ? QStringLiteral("Not synced \u2014 offline")
                       : QStringLiteral("Not synced \u2014 server error");
    if (status.lastSuccess)
        text += QStringLiteral(" \u00b7 last synced %1")
                    .arg(status.lastSuccess->toLocalTime().toString(QStringLiteral("HH:mm")));
    return text;
}
