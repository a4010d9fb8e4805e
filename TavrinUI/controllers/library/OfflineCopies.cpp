#include "OfflineCopies.h"

#include "ProjectList.h"

#include <QFile>
#include <QPointer>
#include <algorithm>

OfflineCopies::OfflineCopies(const ProjectList& projects, DocumentCache cache, QNetworkAccessManager& network,
                             QObject* parent)
    : QObject(parent), m_projects(projects), m_cache(std::move(cache)), m_network(network),
      m_fileIds(m_cache.cachedFileIds()) {}

void OfflineCopies::setProgress(std::optional<Progress> progress) {
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

QCoro::Task<> OfflineCopies::download(QUuid projectId) {
    const LibraryProject* project = m_projects.find(projectId);
    if (!project || m_downloading.contains(projectId))
        co_return;
    struct Item {
        qint64 fileId;
        QUrl url;
    };
    QList<Item> items;
    for (const LibraryDocument& document : project->documents) {
        if (document.fileId && document.hasRemoteURL() && !m_cache.cachedURL(*document.fileId))
            items.append({*document.fileId, *document.url});
    }
    if (items.isEmpty())
        co_return;

    m_downloading.insert(projectId);
    Q_EMIT downloadingProjectsChanged();
    const qint64 total = items.size();
    setProgress(Progress{projectId, 0, total});

    QPointer<OfflineCopies> self(this);
    const DocumentCache cache = m_cache;
    for (qint64 i = 0; i < total; ++i) {
        auto copied = co_await cache.download(items[i].fileId, items[i].url, m_network);
        if (!self)
            co_return;
        if (copied && !m_fileIds.contains(items[i].fileId)) {
            m_fileIds.insert(items[i].fileId);
            Q_EMIT fileIdsChanged();
        }
        setProgress(Progress{projectId, i + 1, total});
    }
    setProgress(std::nullopt);
    m_downloading.remove(projectId);
    Q_EMIT downloadingProjectsChanged();
}

bool OfflineCopies::isDownloading(const QUuid& projectId) const {
    return m_progress && m_progress->projectId == projectId;
}

bool OfflineCopies::isAvailable(const LibraryDocument& document) const {
    if (document.fileId)
        return m_fileIds.contains(*document.fileId);
    return document.hasLocalFile();
}

bool OfflineCopies::hasPending(const QUuid& projectId) const {
    const LibraryProject* found = m_projects.find(projectId);
    if (!found)
        return false;
    return std::any_of(found->documents.begin(), found->documents.end(), [this](const LibraryDocument& d) {
        return d.fileId && d.hasRemoteURL() && !m_fileIds.contains(*d.fileId);
    });
}

void OfflineCopies::remove(qint64 fileId) {
    const auto copy = m_cache.cachedURL(fileId);
    if (!copy)
        return;
    QFile::remove(copy->toLocalFile());
    if (m_fileIds.remove(fileId))
        Q_EMIT fileIdsChanged();
}
