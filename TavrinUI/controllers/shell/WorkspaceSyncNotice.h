#pragma once

#include "workspace/WorkspaceSyncStatus.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <chrono>
#include <optional>

class ReaderModel;
class WorkspaceController;
struct WorkspaceObject;

// Whether the edits of the project open in the window are on the backend: a quiet sentence while
// the last sync of its workspace failed ("Not synced — offline", with the time of the last sync
// that worked), nothing otherwise (no workspace made yet, a project that does not sync, or a last
// sync that worked). Follows the project given by setProject() and the model's workspaces.
// When the workspace kept both versions of a paragraph of the brief, or of a line of a card, typed on
// two computers at once, that is said for kMergeNoticeFor on the model's clock (a failing sync is
// said first); so is a brief too long to read that was kept as it is, unmerged.
class WorkspaceSyncNotice : public QObject {
    Q_OBJECT

public:
    explicit WorkspaceSyncNotice(ReaderModel* model, QObject* parent = nullptr);

    void setProject(const std::optional<QUuid>& projectId);
    const std::optional<QString>& text() const { return m_text; }

    // The sentence for a status; nothing when the last sync worked. Times are shown in local time.
    static std::optional<QString> textFor(const WorkspaceSyncStatus& status);

    static constexpr std::chrono::minutes kMergeNoticeFor{2};
    static QString bothVersionsKeptText();
    static QString bothVersionsKeptInCardText();
    static QString unreadTextKeptText();

Q_SIGNALS:
    void textChanged();

private:
    void follow();
    void update();
    void bothVersionsKept(const WorkspaceObject& object);
    void showMergeNotice(const QString& text);

    QPointer<ReaderModel> m_model;
    std::optional<QUuid> m_project;
    QPointer<WorkspaceController> m_workspace;
    QMetaObject::Connection m_statusConnection;
    QMetaObject::Connection m_mergeConnection;
    QMetaObject::Connection m_unreadConnection;
    // The merge notice shows while its number is the last one given.
    std::optional<QString> m_mergeNotice;
    quint64 m_mergeNotices = 0;
    std::optional<QString> m_text;
};
