#pragma once

#include "workspace/WorkspaceSyncStatus.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <optional>

class ReaderModel;
class WorkspaceController;

// Whether the edits of the project open in the window are on the backend: a quiet sentence while
// the last sync of its workspace failed ("Not synced — offline", with the time of the last sync
// that worked), nothing otherwise (no workspace made yet, a project that does not sync, or a last
// sync that worked). Follows the project given by setProject() and the model's workspaces.
class WorkspaceSyncNotice : public QObject {
    Q_OBJECT

public:
    explicit WorkspaceSyncNotice(ReaderModel* model, QObject* parent = nullptr);

    void setProject(const std::optional<QUuid>& projectId);
    const std::optional<QString>& text() const { return m_text; }

    // The sentence for a status; nothing when the last sync worked. Times are shown in local time.
    static std::optional<QString> textFor(const WorkspaceSyncStatus& status);

Q_SIGNALS:
    void textChanged();

private:
    void follow();
    void update();

    QPointer<ReaderModel> m_model;
    std::optional<QUuid> m_project;
    QPointer<WorkspaceController> m_workspace;
    QMetaObject::Connection m_statusConnection;
    std::optional<QString> m_text;
};
