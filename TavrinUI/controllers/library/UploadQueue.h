#pragma once

#include "sync/api/APISyncTransport.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

class ProjectList;

// Sends a project's local documents that the backend does not have yet, one at a time, one pass per
// project at once. A refusal (403, 413, 429) is recorded in the document's uploadError and not retried;
// other failures wait for the next pass. GUI thread only.
class UploadQueue : public QObject {
    Q_OBJECT

public:
    // The backend transport as it is now; none while the backend is not configured.
    using TransportSource = std::function<std::optional<APISyncTransport>()>;

    UploadQueue(ProjectList& projects, TransportSource transport, std::function<void()> save,
                QObject* parent = nullptr);

    const QSet<QUuid>& uploadingProjects() const { return m_uploading; }
    QCoro::Task<> uploadPending(QUuid projectId);
    void setUploadError(std::optional<QString> message, const QUuid& documentId, const QUuid& projectId);

Q_SIGNALS:
    void uploadingProjectsChanged();

private:
    ProjectList& m_projects;
    TransportSource m_transport;
    std::function<void()> m_save;
    QSet<QUuid> m_uploading;
};
