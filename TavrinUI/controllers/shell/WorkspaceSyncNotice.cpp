#include "WorkspaceSyncNotice.h"

#include "core/PropertyUpdate.h"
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
        disconnect(m_mergeConnection);
        disconnect(m_unreadConnection);
        m_workspace = workspace;
        m_mergeNotice.reset();
        if (workspace) {
            m_statusConnection = connect(workspace, &WorkspaceController::syncStatusChanged, this,
                                         &WorkspaceSyncNotice::update);
            m_mergeConnection = connect(workspace, &WorkspaceController::bothVersionsKept, this,
                                        &WorkspaceSyncNotice::bothVersionsKept);
            m_unreadConnection = connect(workspace, &WorkspaceController::unreadTextKept, this,
                                         [this] { showMergeNotice(unreadTextKeptText()); });
        }
    }
    update();
}

void WorkspaceSyncNotice::bothVersionsKept(const WorkspaceObject& object) {
    showMergeNotice(object.kind == WorkspaceObjectKind::brief ? bothVersionsKeptText()
                                                              : bothVersionsKeptInCardText());
}

void WorkspaceSyncNotice::showMergeNotice(const QString& text) {
    m_mergeNotice = text;
    const quint64 notice = ++m_mergeNotices;
    update();
    if (!m_model)
        return;
    [](QPointer<WorkspaceSyncNotice> self, std::shared_ptr<Clock> clock, quint64 notice) -> QCoro::Task<> {
        co_await clock->sleep(kMergeNoticeFor);
        if (!self || self->m_mergeNotices != notice)
            co_return;
        self->m_mergeNotice.reset();
        self->update();
    }(this, m_model->clock(), notice);
}

QString WorkspaceSyncNotice::bothVersionsKeptText() {
    return QStringLiteral("The brief was edited on another computer at the same time; both versions of a "
                          "paragraph were kept.");
}

QString WorkspaceSyncNotice::unreadTextKeptText() {
    return QStringLiteral("The brief is too long for Tavrin to read, so it was not merged with the other "
                          "computer's; this computer's brief was kept as it is.");
}

QString WorkspaceSyncNotice::bothVersionsKeptInCardText() {
    return QStringLiteral("A note was edited on another computer at the same time; both versions of a "
                          "line were kept.");
}

void WorkspaceSyncNotice::update() {
    std::optional<QString> text;
    if (m_workspace && m_workspace->isRemote())
        text = textFor(m_workspace->syncStatus());
    if (!text)
        text = m_mergeNotice;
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
