/*
 * Uploads a project's documents that wait for upload, one at a time, reading each file through
 * BackgroundFiles. m_uploading allows one pass per project, so a call made during a pass returns
 * at once. A failure that can be retried leaves the document for the next pass, while a too-large
 * or permanent refusal records an uploadError. Changes are saved once, at the end of the pass.
 */
#include "UploadQueue.h"

#include "BackgroundFiles.h"
#include "ProjectList.h"

#include <QPointer>

namespace {
// The sentence recorded on a refused document; nothing for failures that are tried again.
std::optional<QString> refusalMessage(const TransportFailure& failure) {
    const auto* error = std::get_if<SyncTransportError>(&failure);
    // A failure that is not a SyncTransportError gets no message, so the document is tried again
    // on a later pass.
    if (!error)
        return std::nullopt;
    if (auto tooLarge = error->tooLargeMessage())
        return tooLarge;
    if (error->isPermanentRefusal())
        return QStringLiteral("This file was refused by the server.");
    return std::nullopt;
}
} // namespace

UploadQueue::UploadQueue(ProjectList& projects, TransportSource transport, std::function<void()> save,
                         QObject* parent)
    : QObject(parent), m_projects(projects), m_transport(std::move(transport)), m_save(std::move(save)) {}

QCoro::Task<> UploadQueue::uploadPending(QUuid projectId) {
    auto api = m_transport();
    if (!api)
        co_return;
    const LibraryProject* project = m_projects.find(projectId);
    // Returns when no transport exists, the project is missing or cannot sync, or a pass for it is
    // already running.
    if (!project || !ProjectList::canSync(*project) || m_uploading.contains(projectId))
        co_return;
    // The id, title and path are copied up front because the awaits below can change the project
    // list.
    struct Item {
        QUuid id;
        QString title;
        QString path;
    };
    QList<Item> items;
    for (const LibraryDocument& document : project->documents) {
        if (document.waitsForUpload())
            items.append({document.id, document.title, document.url->toLocalFile()});
    }
    if (items.isEmpty())
        co_return;

    m_uploading.insert(projectId);
    Q_EMIT uploadingProjectsChanged();
    QPointer<UploadQueue> self(this);
    for (const Item& item : items) {
        // A document deleted while the pass ran is not sent.
        if (!m_projects.document(projectId, item.id))
            continue;
        const auto read = co_await BackgroundFiles::read(item.path);
        if (!self)
            co_return;
        if (!read)
            continue; // an unreadable file waits for the next pass
        // A successful upload marks the document uploaded; updateDocument runs even if the
        // document was removed meanwhile, and the check below handles that case.
        auto uploaded = co_await api->uploadDocument(projectId, item.id, item.title, *read);
        if (!self)
            co_return;
        if (uploaded) {
            m_projects.updateDocument(projectId, item.id, [](LibraryDocument& d) { d.uploaded = true; });
            if (!m_projects.document(projectId, item.id)) {
                // Deleted while its upload ran: the backend must not keep it either, or the next
                // refresh would bring it back.
                co_await api->deleteUpload(item.id);
                if (!self)
                    co_return;
            }
            continue;
        }
        // Retryable failures record nothing and keep the document waiting.
        if (auto message = refusalMessage(uploaded.error()))
            setUploadError(message, item.id, projectId);
    }
    m_save();
    m_uploading.remove(projectId);
    Q_EMIT uploadingProjectsChanged();
}

void UploadQueue::setUploadError(std::optional<QString> message, const QUuid& documentId,
                                 const QUuid& projectId) {
    // A nullopt message clears the recorded error; retryUpload relies on this before it starts a
    // new pass.
    m_projects.updateDocument(projectId, documentId, [&](LibraryDocument& d) { d.uploadError = message; });
}
