#include "ReaderModel.h"

#include <QPointer>

QCoro::Task<> ReaderModel::downloadCaseOffline(QUuid projectId) {
    const LibraryProject* project = findProject(projectId);
    if (!project || m_downloadingProjects.contains(projectId))
        co_return;
    const DocumentCache cache = documentCache();
    struct Item {
        qint64 fileId;
        QUrl url;
    };
    QList<Item> items;
    for (const LibraryDocument& document : project->documents) {
        if (document.fileId && document.hasRemoteURL() && !cache.cachedURL(*document.fileId))
            items.append({*document.fileId, *document.url});
    }
    if (items.isEmpty())
        co_return;

    m_downloadingProjects.insert(projectId);
    Q_EMIT downloadingProjectsChanged();
    const qint64 total = items.size();
    setOfflineProgress(OfflineProgress{projectId, 0, total});

    QPointer<ReaderModel> self(this);
    for (qint64 i = 0; i < total; ++i) {
        auto copied = co_await cache.download(items[i].fileId, items[i].url, m_network);
        if (!self)
            co_return;
        if (copied && !m_offlineFileIds.contains(items[i].fileId)) {
            m_offlineFileIds.insert(items[i].fileId);
            Q_EMIT offlineFileIdsChanged();
        }
        setOfflineProgress(OfflineProgress{projectId, i + 1, total});
    }
    setOfflineProgress(std::nullopt);
    m_downloadingProjects.remove(projectId);
    Q_EMIT downloadingProjectsChanged();
}

bool ReaderModel::isDownloadingOffline(const QUuid& projectId) const {
    return m_offlineProgress && m_offlineProgress->projectId == projectId;
}

bool ReaderModel::isAvailableOffline(const LibraryDocument& document) const {
    if (document.fileId)
        return m_offlineFileIds.contains(*document.fileId);
    return document.hasLocalFile();
}

bool ReaderModel::hasOfflinePending(const QUuid& projectId) const {
    const auto found = project(projectId);
    if (!found)
        return false;
    return std::any_of(found->documents.begin(), found->documents.end(), [this](const LibraryDocument& d) {
        return d.fileId && d.hasRemoteURL() && !m_offlineFileIds.contains(*d.fileId);
    });
}
