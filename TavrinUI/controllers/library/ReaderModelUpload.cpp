#include "BackgroundFiles.h"
#include "ReaderModel.h"

#include <QPointer>

namespace {
// The sentence recorded on a refused document; nothing for failures that are tried again.
std::optional<QString> refusalMessage(const TransportFailure& failure) {
    const auto* error = std::get_if<SyncTransportError>(&failure);
    if (!error)
        return std::nullopt;
    if (auto tooLarge = error->tooLargeMessage())
        return tooLarge;
    if (error->isPermanentRefusal())
        return QStringLiteral("This file was refused by the server.");
    return std::nullopt;
}
} // namespace

QCoro::Task<> ReaderModel::uploadPendingDocuments(QUuid projectId) {
    auto api = transport();
    if (!api)
        co_return;
    const LibraryProject* project = findProject(projectId);
    if (!project || !canSync(*project) || m_uploadingProjects.contains(projectId))
        co_return;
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

    m_uploadingProjects.insert(projectId);
    Q_EMIT uploadingProjectsChanged();
    QPointer<ReaderModel> self(this);
    for (const Item& item : items) {
        // A document deleted while the pass ran is not sent.
        if (!document(projectId, item.id))
            continue;
        const auto read = co_await BackgroundFiles::read(item.path);
        if (!self)
            co_return;
        if (!read)
            continue; // an unreadable file waits for the next pass
        auto uploaded = co_await api->uploadDocument(projectId, item.id, item.title, *read);
        if (!self)
            co_return;
        if (uploaded) {
            const bool stillThere = updateProject(projectId,
                                                  [&](LibraryProject& p) {
                                                      for (LibraryDocument& d : p.documents) {
                                                          if (d.id == item.id) {
                                                              d.uploaded = true;
                                                              return;
                                                          }
                                                      }
                                                  }) &&
                                    document(projectId, item.id);
            if (!stillThere) {
                // Deleted while its upload ran: the backend must not keep it either, or the next
                // refresh would bring it back.
                co_await api->deleteUpload(item.id);
                if (!self)
                    co_return;
            }
            continue;
        }
        if (auto message = refusalMessage(uploaded.error()))
            setUploadError(message, item.id, projectId);
    }
    save();
    m_uploadingProjects.remove(projectId);
    Q_EMIT uploadingProjectsChanged();
}

void ReaderModel::setUploadError(std::optional<QString> message, const QUuid& documentId,
                                 const QUuid& projectId) {
    updateProject(projectId, [&](LibraryProject& p) {
        for (LibraryDocument& d : p.documents) {
            if (d.id == documentId) {
                d.uploadError = message;
                return;
            }
        }
    });
}

void ReaderModel::retryUpload(const QUuid& documentId, const QUuid& projectId) {
    setLastActionMessage(std::nullopt);
    if (!document(projectId, documentId))
        return;
    setUploadError(std::nullopt, documentId, projectId);
    startTask([this, projectId] { return uploadPendingDocuments(projectId); });
}
