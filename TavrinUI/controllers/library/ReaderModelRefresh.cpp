/*
 * Fetches a project's remote contents, merges them into its local documents with DocumentMerge,
 * and polls again while the merge reports items still processing. The wait between polls starts at
 * 15 seconds, doubles each round and stops growing at 60. m_refreshScheduled allows one pending
 * poll per project, and the stored wait is cleared once nothing is processing. A 404 marks the
 * space unregistered, which blocks later loads until noteSpaceRegistered clears the mark.
 */
#include "DocumentMerge.h"
#include "ReaderModel.h"

#include <QPointer>
#include <algorithm>

namespace {
constexpr int kFirstWait = 15;
constexpr int kLongestWait = 60;

bool isMissingSpace(const TransportFailure& failure) {
    const auto* error = std::get_if<SyncTransportError>(&failure);
    return error && error->kind == SyncTransportError::Kind::Server && error->status == 404;
}
} // namespace

QCoro::Task<> ReaderModel::loadRemoteDocuments(QUuid projectId) {
    auto api = transport();
    if (!api)
        co_return;
    // A project with sync off is skipped; a project not found locally still sends the request, and
    // its reply is then dropped below.
    if (const LibraryProject* project = findProject(projectId); project && !project->syncEnabled)
        co_return;
    if (m_unregisteredSpaces.contains(projectId))
        co_return;

    // The ids already uploaded before the request are captured and passed to the merge.
    QSet<QUuid> uploadedWhenRequested;
    if (const LibraryProject* project = findProject(projectId)) {
        for (const LibraryDocument& document : project->documents) {
            if (document.uploaded)
                uploadedWhenRequested.insert(document.id);
        }
    }

    QPointer<ReaderModel> self(this);
    auto reply = co_await api->spaceContents(projectId);
    if (!self)
        co_return;
    if (!reply) {
        if (isMissingSpace(reply.error()) && !m_unregisteredSpaces.contains(projectId)) {
            m_unregisteredSpaces.insert(projectId);
            Q_EMIT unregisteredSpacesChanged();
        }
        co_return;
    }
    // Looked up again because the project may have been removed during the await.
    const LibraryProject* project = findProject(projectId);
    if (!project)
        co_return;

    DocumentMerge::Outcome outcome = DocumentMerge::merge(project->documents, reply.value(),
                                                          project->cnr.has_value(), uploadedWhenRequested);
    updateProject(projectId, [&](LibraryProject& p) { p.documents = std::move(outcome.documents); });
    save();

    if (outcome.stillProcessing) {
        if (!m_refreshScheduled.contains(projectId)) {
            // The current wait is used and the doubled one is stored. For example, 15 is used and
            // 30 stored, then 30 used and 60 stored, then 60 used and min(120, 60) = 60 stored.
            const int wait = m_refreshBackoff.value(projectId, kFirstWait);
            m_refreshBackoff.insert(projectId, std::min(2 * wait, kLongestWait));
            Q_EMIT refreshBackoffChanged();
            m_refreshScheduled.insert(projectId);
            Q_EMIT refreshScheduledChanged();
            // Starts at once so that its sleep is registered with the clock now.
            QCoro::Task<> repoll = scheduleRefresh(projectId, wait);
            Q_UNUSED(repoll)
        }
    } else if (m_refreshBackoff.remove(projectId) > 0) {
        Q_EMIT refreshBackoffChanged();
    }

    // After each successful load, the offline download and the pending uploads start as background
    // tasks.
    startTask([this, projectId] { return downloadCaseOffline(projectId); });
    startTask([this, projectId] { return uploadPendingDocuments(projectId); });
}

QCoro::Task<> ReaderModel::reloadRemoteDocuments(QUuid projectId) {
    // Clearing the unregistered mark first keeps loadRemoteDocuments from returning early.
    noteSpaceRegistered(projectId);
    return loadRemoteDocuments(projectId);
}

void ReaderModel::noteSpaceRegistered(const QUuid& projectId) {
    if (m_unregisteredSpaces.remove(projectId))
        Q_EMIT unregisteredSpacesChanged();
}

QCoro::Task<> ReaderModel::scheduleRefresh(QUuid projectId, int seconds) {
    QPointer<ReaderModel> self(this);
    // Copying the shared_ptr keeps the clock alive through the sleep even if the model is
    // destroyed.
    std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(std::chrono::seconds(seconds));
    if (!self)
        co_return;
    // The flag is cleared before loading so that this load can schedule the next poll.
    if (m_refreshScheduled.remove(projectId))
        Q_EMIT refreshScheduledChanged();
    co_await loadRemoteDocuments(projectId);
}
