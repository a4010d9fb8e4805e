/*
 * Forwards offline download requests and queries to m_offline, keyed by project id or, for
 * availability, by document.
 */
#include "ReaderModel.h"

QCoro::Task<> ReaderModel::downloadCaseOffline(QUuid projectId) {
    return m_offline->download(projectId);
}

bool ReaderModel::isDownloadingOffline(const QUuid& projectId) const {
    return m_offline->isDownloading(projectId);
}

bool ReaderModel::isAvailableOffline(const LibraryDocument& document) const {
    return m_offline->isAvailable(document);
}

bool ReaderModel::hasOfflinePending(const QUuid& projectId) const {
    return m_offline->hasPending(projectId);
}
