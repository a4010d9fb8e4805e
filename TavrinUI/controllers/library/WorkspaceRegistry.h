#pragma once

#include "core/ServerAlignedClock.h"
#include "sync/api/APISyncTransport.h"

#include <QHash>
#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

class WorkspaceController;

// The projects' WorkspaceControllers of the signed-in account, each made on first use and kept until
// it is removed (the account, the project's sync setting or the project itself went). Every controller
// stamps its edits with the one server-aligned clock and writes free text as this computer
// (`textWriter`, TextWriterNumber). GUI thread only.
class WorkspaceRegistry : public QObject {
    Q_OBJECT

public:
    WorkspaceRegistry(std::shared_ptr<ServerAlignedClock> clock, quint64 textWriter,
                      QObject* parent = nullptr);
    ~WorkspaceRegistry() override;

    const QHash<QUuid, std::shared_ptr<WorkspaceController>>& workspaces() const { return m_workspaces; }
    std::shared_ptr<WorkspaceController> find(const QUuid& projectId) const;
    // A new controller over the snapshot file. With a transport it syncs, and registers the space
    // under `title` (the title the project has now) before its first sync.
    std::shared_ptr<WorkspaceController> make(const QUuid& projectId, const QString& snapshotPath,
                                              std::optional<APISyncTransport> sync, const QString& title);
    // False when the project had no controller.
    bool remove(const QUuid& projectId);
    void clear();
    // The first controller's save failure, if any.
    std::optional<QString> saveFailure() const;

Q_SIGNALS:
    void workspacesChanged();
    // A controller's save started failing or works again.
    void saveFailureChanged();
    // A controller's load found damaged files, or the damage was dismissed.
    void damageChanged();
    // A controller registered its project's space with the backend.
    void spaceRegistered(const QUuid& projectId);

private:
    std::shared_ptr<ServerAlignedClock> m_clock;
    quint64 m_textWriter;
    QHash<QUuid, std::shared_ptr<WorkspaceController>> m_workspaces;
};
