/*
 * Lists remote cases, links a local project to one, and unlinks it, each through the optional
 * transport. Linking registers the space, drops server-backed documents, stores the case number,
 * saves and reloads the remote documents. Unlinking tells the backend only for sync-enabled
 * projects, then strips case data locally. After each await, a QPointer check ends the coroutine
 * if the model was destroyed.
 */
#include "ReaderModel.h"

#include <QPointer>

QCoro::Task<QList<RemoteCase>> ReaderModel::availableCases() {
    auto api = transport();
    // With no transport, an empty list is returned rather than an error; a failed request also
    // yields an empty list.
    if (!api)
        co_return QList<RemoteCase>{};
    auto listed = co_await api->cases();
    if (!listed)
        co_return QList<RemoteCase>{};
    co_return listed.value();
}

QCoro::Task<bool> ReaderModel::linkProject(QUuid projectId, RemoteCase remoteCase) {
    setLastActionMessage(std::nullopt);
    auto api = transport();
    if (!api)
        co_return false;
    // The name comes from the local project title first, then the remote case name, and is
    // "Workspace" only when neither exists.
    QString name = QStringLiteral("Workspace");
    if (const LibraryProject* project = findProject(projectId))
        name = project->title;
    else if (remoteCase.name)
        name = *remoteCase.name;

    QPointer<ReaderModel> self(this);
    auto linked = co_await api->linkSpace(projectId, name, std::nullopt, remoteCase.cnr, remoteCase.caseRef);
    if (!self)
        co_return false;
    if (!linked) {
        setLastActionMessage(
            QStringLiteral("Couldn't link the case \u2014 check your connection and try again."));
        co_return false;
    }
    // A successful link clears any unregistered mark, so the loadRemoteDocuments call below is not
    // skipped.
    noteSpaceRegistered(projectId);
    if (findProject(projectId)) {
        updateProject(projectId, [&](LibraryProject& p) {
            // Documents with a positive fileId came from the server; they are dropped before
            // loadRemoteDocuments refills the list from the newly linked case.
            p.documents.removeIf([](const LibraryDocument& d) { return d.fileId && *d.fileId > 0; });
            // The cnr is preferred and caseRef is the fallback, matching caseNumberOf in the
            // projects code.
            p.cnr = remoteCase.cnr ? remoteCase.cnr : remoteCase.caseRef;
        });
        save();
    }
    co_await loadRemoteDocuments(projectId);
    co_return true;
}

QCoro::Task<> ReaderModel::unlinkCase(QUuid projectId) {
    setLastActionMessage(std::nullopt);
    const LibraryProject* project = findProject(projectId);
    if (!project)
        co_return;
    auto api = transport();
    if (api && project->syncEnabled) {
        QPointer<ReaderModel> self(this);
        co_await api->unlinkSpace(projectId, project->title);
        if (!self)
            co_return;
    }
    // Looked up again because the project may have been deleted while unlinkSpace was awaited.
    if (!findProject(projectId))
        co_return;
    updateProject(projectId, [](LibraryProject& p) {
        p.cnr.reset();
        // Unlinking also drops court-order documents, which linking leaves in place.
        p.documents.removeIf(
            [](const LibraryDocument& d) { return (d.fileId && *d.fileId > 0) || d.isCourtOrder(); });
    });
    save();
}
