#pragma once

#include "DocumentCache.h"
#include "LibraryDocument.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <optional>

class ProjectList;
class QNetworkAccessManager;

// The offline copies of the projects' remote documents: which files have one (read from the offline
// folder at start), the project being copied and its progress. A project's copies are made one file
// at a time, one run per project at once. GUI thread only.
class OfflineCopies : public QObject {
    Q_OBJECT

public:
    struct Progress {
        QUuid projectId;
        qint64 completed = 0; // files of this run already attempted
        qint64 total = 0;

        bool operator==(const Progress&) const = default;
    };

    // The network manager must outlive this object.
    OfflineCopies(const ProjectList& projects, DocumentCache cache, QNetworkAccessManager& network,
                  QObject* parent = nullptr);

    const std::optional<Progress>& progress() const { return m_progress; }
    const QSet<qint64>& fileIds() const { return m_fileIds; }
    const QSet<QUuid>& downloadingProjects() const { return m_downloading; }

    // Copies every remote document of the project that has no offline copy yet.
    QCoro::Task<> download(QUuid projectId);
    bool isDownloading(const QUuid& projectId) const;
    bool isAvailable(const LibraryDocument& document) const;
    bool hasPending(const QUuid& projectId) const;
    // Deletes the file's copy, if there is one.
    void remove(qint64 fileId);

Q_SIGNALS:
    void progressChanged();
    void fileIdsChanged();
    void downloadingProjectsChanged();

private:
    void setProgress(std::optional<Progress> progress);

    const ProjectList& m_projects;
    DocumentCache m_cache;
    QNetworkAccessManager& m_network;
    std::optional<Progress> m_progress;
    QSet<qint64> m_fileIds;
    QSet<QUuid> m_downloading;
};
