/*
 * Keeps the local project list in step with the backend and handles sync toggling and the deletion
 * of projects and documents. syncLibrary runs a fixed order: apply server deletions, clear
 * unregistered marks, add new spaces, fill missing case numbers, save, retry pending deletions,
 * load new spaces, register unlisted projects, upload. A space deletion that fails is kept in
 * pendingSpaceDeletions, so the space stays out of the library and is deleted again on the next
 * sync. After each await, a QPointer guard ends the coroutine if the model was destroyed.
 */
#include "LibraryFile.h"
#include "ReaderModel.h"

#include <QDir>
#include <QFile>
#include <QPointer>

namespace {

std::optional<QString> caseNumberOf(const RemoteSpace& space) {
    // The cnr wins and caseRef is used only when cnr is empty.
    return space.cnr ? space.cnr : space.caseRef;
}

bool isNotFound(const TransportFailure& failure) {
    const auto* error = std::get_if<SyncTransportError>(&failure);
    // Only a server error with status 404 counts; network or other failures do not.
    return error && error->kind == SyncTransportError::Kind::Server && error->status == 404;
}

// Local files are deleted only inside the folders the library writes: "imports" and "offline".
bool isDeletableLocalFile(const QUrl& url, const std::optional<QString>& documents) {
    // A URL with no path relative to the documents directory is never deletable.
    const auto relative = LibraryFile::relativeDocumentsPath(url, documents);
    return relative && (relative->startsWith(QStringLiteral("imports/")) ||
                        relative->startsWith(QStringLiteral("offline/")));
}

} // namespace

QCoro::Task<> ReaderModel::syncLibrary() {
    auto api = transport();
    if (!api)
        co_return;
    QPointer<ReaderModel> self(this);
    auto listed = co_await api->spaces();
    if (!self || !listed)
        co_return;
    const SpacesResponse& reply = listed.value();

    for (const QUuid& deleted : reply.deleted) {
        if (findProject(deleted))
            removeProjectLocally(deleted);
    }

    QSet<QUuid> listedIds;
    for (const RemoteSpace& space : reply.spaces)
        listedIds.insert(space.id);
    // Comparing sizes lets a single signal cover any number of removed marks.
    const qsizetype unregisteredBefore = m_unregisteredSpaces.size();
    for (const QUuid& id : listedIds)
        m_unregisteredSpaces.remove(id);
    if (m_unregisteredSpaces.size() != unregisteredBefore)
        Q_EMIT unregisteredSpacesChanged();

    // Spaces this device deleted while the backend would not: kept out of the library and deleted
    // again below.
    QSet<QUuid> pendingDeletions = pendingSpaceDeletions();

    QList<LibraryProject> projects = this->projects();
    QSet<QUuid> knownIds;
    for (const LibraryProject& project : projects)
        knownIds.insert(project.id);
    QList<QUuid> added;
    for (const RemoteSpace& space : reply.spaces) {
        // The added check skips a space id that appears twice in the same reply.
        if (knownIds.contains(space.id) || added.contains(space.id) || pendingDeletions.contains(space.id))
            continue;
        projects.append(LibraryProject{
            space.id, space.name.value_or(QStringLiteral("Workspace")), {}, true, caseNumberOf(space)});
        added.append(space.id);
    }
    // A second pass fills a case number only where the project has none, so a local cnr is never
    // overwritten.
    for (const RemoteSpace& space : reply.spaces) {
        for (LibraryProject& project : projects) {
            if (project.id != space.id)
                continue;
            if (!project.cnr && caseNumberOf(space))
                project.cnr = caseNumberOf(space);
            break;
        }
    }
    setProjects(std::move(projects));
    save();

    // Retry the deletions that failed before; a space the backend no longer lists is gone already.
    for (const QUuid& id : QSet<QUuid>(pendingDeletions)) {
        if (!listedIds.contains(id)) {
            pendingDeletions.remove(id);
            continue;
        }
        auto deleted = co_await api->deleteSpace(id);
        if (!self)
            co_return;
        // A 404 counts as done, since the backend no longer has the space.
        if (deleted || isNotFound(deleted.error()))
            pendingDeletions.remove(id);
    }
    // The setter is called only when the set actually changed.
    if (pendingDeletions != pendingSpaceDeletions())
        setPendingSpaceDeletions(pendingDeletions);

    for (const QUuid& id : added) {
        co_await loadRemoteDocuments(id);
        if (!self)
            co_return;
    }

    // Projects are read again because the awaits above may have changed the list.
    const QList<LibraryProject> toRegister = this->projects();
    for (const LibraryProject& project : toRegister) {
        // Each syncable project the backend did not list gets its space created with ensureSpace.
        if (listedIds.contains(project.id) || !canSync(project))
            continue;
        co_await api->ensureSpace(project.id, project.title);
        if (!self)
            co_return;
    }

    const QList<LibraryProject> toUpload = this->projects();
    for (const LibraryProject& project : toUpload) {
        if (!canSync(project))
            continue;
        co_await uploadPendingDocuments(project.id);
        if (!self)
            co_return;
    }
}

void ReaderModel::setSyncEnabled(bool enabled, const QUuid& projectId) {
    setLastActionMessage(std::nullopt);
    const LibraryProject* project = findProject(projectId);
    // Nothing happens for an unknown project or when the flag already has that value.
    if (!project || project->syncEnabled == enabled)
        return;
    updateProject(projectId, [&](LibraryProject& p) { p.syncEnabled = enabled; });
    save();
    // The cached workspace is dropped so that workspace() rebuilds it with or without a transport,
    // according to the new setting.
    m_registry->remove(projectId);
    if (!enabled)
        return;
    auto api = transport();
    if (!api)
        return;
    const QString title = findProject(projectId)->title;
    // The transport and title are copied into the task, so it does not depend on the project
    // staying unchanged.
    APISyncTransport transport = *api;
    startTask(
        [this, transport, projectId, title] { return registerSpaceAndUpload(transport, projectId, title); });
}

QCoro::Task<> ReaderModel::registerSpaceAndUpload(APISyncTransport transport, QUuid projectId,
                                                  QString title) {
    QPointer<ReaderModel> self(this);
    co_await transport.ensureSpace(projectId, title);
    if (!self)
        co_return;
    co_await uploadPendingDocuments(projectId);
}

QCoro::Task<> ReaderModel::deleteProject(QUuid projectId) {
    setLastActionMessage(std::nullopt);
    auto api = transport();
    const LibraryProject* project = findProject(projectId);
    // Only a sync-enabled project contacts the backend. A failure other than 404 is queued for
    // retry in syncLibrary, and the project is removed locally in every case.
    if (api && project && project->syncEnabled) {
        QPointer<ReaderModel> self(this);
        auto deleted = co_await api->deleteSpace(projectId);
        if (!self)
            co_return;
        if (!deleted && !isNotFound(deleted.error())) {
            QSet<QUuid> pending = pendingSpaceDeletions();
            pending.insert(projectId);
            setPendingSpaceDeletions(pending);
        }
    }
    removeProjectLocally(projectId);
}

QCoro::Task<bool> ReaderModel::deleteDocument(QUuid documentId, QUuid projectId) {
    setLastActionMessage(std::nullopt);
    const auto found = document(projectId, documentId);
    if (!found)
        co_return false;
    // Folder entries are refused here.
    if (found->folder)
        co_return false;

    auto api = transport();
    if (api) {
        std::optional<Result<Done, TransportFailure>> outcome;
        QPointer<ReaderModel> self(this);
        // A positive fileId means a case file. An uploaded document or a negative fileId means an
        // upload. Any other document sends no request and leaves outcome empty.
        if (found->fileId && *found->fileId >= 1)
            outcome = co_await api->deleteCaseFile(*found->fileId);
        else if (found->uploaded || (found->fileId && *found->fileId < 0))
            outcome = co_await api->deleteUpload(documentId);
        if (!self)
            co_return false;
        // An empty outcome means no request was needed; the server's message is preferred over the
        // generic one.
        if (outcome && !*outcome) {
            std::optional<QString> message;
            if (const auto* error = std::get_if<SyncTransportError>(&outcome->error()))
                message = error->serverMessage();
            setLastActionMessage(message.value_or(
                QStringLiteral("Couldn't delete the file \u2014 check your connection and try again.")));
            co_return false;
        }
    } else if (found->fileId && *found->fileId != 0) {
        setLastActionMessage(QStringLiteral("Sign in to delete this file."));
        co_return false;
    }

    // The local file is removed only when it sits under imports/ or offline/ in the documents
    // directory.
    if (found->hasLocalFile() && isDeletableLocalFile(*found->url, m_documentsDirectory))
        QFile::remove(found->url->toLocalFile());
    // Any offline copy is dropped by fileId.
    if (found->fileId)
        m_offline->remove(*found->fileId);
    updateProject(projectId, [&](LibraryProject& p) {
        p.documents.removeIf([&](const LibraryDocument& d) { return d.id == documentId; });
    });
    save();
    co_return true;
}
