/*
 * Imports a file with DocumentImporter into the documents directory, passing an API session only
 * when both a base URL and a token provider are set. The resulting document is appended to the
 * target project or to a newly created "Imported" project, then saved and queued for upload. An
 * import failure becomes the last action message.
 */
#include "DocumentImporter.h"
#include "ReaderModel.h"

#include <QPointer>

QCoro::Task<std::optional<LibraryDocument>> ReaderModel::importDocument(QUrl fileURL,
                                                                        std::optional<QUuid> projectId) {
    setLastActionMessage(std::nullopt);
    std::optional<ApiSession> session;
    if (m_apiBaseURL && m_tokenProvider)
        session = ApiSession{.baseURL = *m_apiBaseURL, .token = m_tokenProvider, .manager = &m_network};
    QPointer<ReaderModel> self(this);
    const auto imported =
        co_await DocumentImporter::import(std::move(fileURL), m_documentsDirectory, session);
    if (!self)
        co_return std::nullopt;
    if (!imported) {
        setLastActionMessage(imported.error());
        co_return std::nullopt;
    }
    const LibraryDocument& document = *imported;
    // With no projectId, the fixed importedProjectId collects imports.
    const QUuid target = projectId.value_or(importedProjectId);
    // updateProject returns false when the target project does not exist, so a new "Imported"
    // project is put at the front holding just this document.
    if (!updateProject(target, [&](LibraryProject& p) { p.documents.append(document); })) {
        QList<LibraryProject> projects = this->projects();
        projects.prepend(LibraryProject{target, QStringLiteral("Imported"), {document}, true, std::nullopt});
        setProjects(std::move(projects));
    }
    save();
    // Upload runs as a background task, so the caller gets the document without waiting for it.
    startTask([this, target] { return uploadPendingDocuments(target); });
    co_return document;
}
