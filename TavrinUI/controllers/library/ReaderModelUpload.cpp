/*
 * Forwards uploads to m_uploads; retryUpload clears a document's recorded upload error and then
 * starts a new background pass.
 */
#include "ReaderModel.h"

QCoro::Task<> ReaderModel::uploadPendingDocuments(QUuid projectId) {
    return m_uploads->uploadPending(projectId);
}

void ReaderModel::retryUpload(const QUuid& documentId, const QUuid& projectId) {
    setLastActionMessage(std::nullopt);
    if (!document(projectId, documentId))
        return;
    m_uploads->setUploadError(std::nullopt, documentId, projectId);
    startTask([this, projectId] { return uploadPendingDocuments(projectId); });
}
