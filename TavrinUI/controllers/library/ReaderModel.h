#pragma once

#include "DocumentCache.h"
#include "LibraryFileStore.h"
#include "LibraryProject.h"
#include "OfflineCopies.h"
#include "ProjectList.h"
#include "UploadQueue.h"
#include "WorkspaceRegistry.h"
#include "core/BackendContext.h"
#include "core/Clock.h"
#include "core/ServerAlignedClock.h"
#include "pdfengine/text/PageTextSupply.h"
#include "sync/api/APISyncTransport.h"
#include "sync/api/RemoteCase.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AskControllerRegistry;
class Settings;
class WorkspaceController;

// The one library model of the application, and the facade the views use: the signed-in account's
// projects and their documents, the backend settings every backend client is built from, the project
// list's sync and the documents' refreshes with re-polls. It composes the parts that do the rest:
// ProjectList (the projects), LibraryFileStore (the per-account library file), WorkspaceRegistry (the
// projects' workspaces), UploadQueue, OfflineCopies and DocumentImporter.
//
// Lives on the GUI thread for the whole process. Each observed field has a getter and a change signal
// that is emitted only when the value really changed. Operations that wait are coroutines; the
// caller may await them or drop the task (it then runs on by itself). Background passes (project
// list refresh, document refresh, offline copies, uploads) report nothing; a document the backend
// refuses carries the reason in uploadError; user-started actions report failures in
// lastActionMessage and clear it when they start, so an older failure never shows under a new one.
class ReaderModel : public QObject {
    Q_OBJECT

public:
    using OfflineProgress = OfflineCopies::Progress;

    // Where the model keeps its files and settings and how it tells time; tests use a temporary
    // Documents folder, their own settings and a ManualClock.
    struct Environment {
        std::optional<QString> documentsDirectory; // nothing: the user has no Documents folder
        std::shared_ptr<Settings> settings;        // null: the application's settings file
        std::shared_ptr<Clock> clock;              // null: Clock::system()
        // The worker that writes the library file, shared by models that must read each other's writes
        // (null: the model's own).
        std::shared_ptr<SerialWorker> libraryWriter;
        // The text helpers that read the documents' text for their searches (none: QtPdf searches
        // alone), and the folder their text is kept in, one folder per account inside it (empty:
        // nothing kept).
        std::shared_ptr<TextHelperPool> pdfTextHelpers;
        QString pdfTextFolder;

        // The user's Documents folder, the application's settings, the real clock, and the program's
        // text helpers, their text kept in the user's cache folder.
        static Environment standard();
    };

    // The demonstration project, which never talks to the backend.
    static constexpr QUuid demoProjectId = ProjectList::demoProjectId;
    // The project "Imported", which receives files imported without a target project.
    static constexpr QUuid importedProjectId = ProjectList::importedProjectId;
    static QString contractVersion() { return QStringLiteral("1.0.0"); }

    // An empty library in the standard environment; reads only the offline folder.
    explicit ReaderModel(QObject* parent = nullptr);
    explicit ReaderModel(Environment environment, QObject* parent = nullptr);
    // The same with a given list of projects (not used by the application).
    ReaderModel(Environment environment, QList<LibraryProject> projects, QObject* parent = nullptr);
    ~ReaderModel() override;

    // --- observed state ---
    const QList<LibraryProject>& projects() const { return m_projects->projects(); }
    const QHash<QUuid, std::shared_ptr<WorkspaceController>>& workspaces() const {
        return m_registry->workspaces();
    }
    const std::optional<QUrl>& apiBaseURL() const { return m_apiBaseURL; }
    // The settings file the model keeps its own values in, for the window to share.
    const std::shared_ptr<Settings>& settings() const { return m_settings; }
    const TokenProvider& tokenProvider() const { return m_tokenProvider; } // empty: absent
    const std::optional<OfflineProgress>& offlineProgress() const { return m_offline->progress(); }
    const QSet<qint64>& offlineFileIds() const { return m_offline->fileIds(); }
    const QSet<QUuid>& downloadingProjects() const { return m_offline->downloadingProjects(); }
    const std::optional<QString>& lastActionMessage() const { return m_lastActionMessage; }
    const QSet<QUuid>& unregisteredSpaces() const { return m_unregisteredSpaces; }
    const QSet<QUuid>& uploadingProjects() const { return m_uploads->uploadingProjects(); }
    const QSet<QUuid>& refreshScheduled() const { return m_refreshScheduled; }
    const QHash<QUuid, int>& refreshBackoff() const { return m_refreshBackoff; }
    const QString& accountKey() const { return m_accountKey; }

    const std::optional<QString>& documentsDirectory() const { return m_documentsDirectory; }
    // The offline folder of this model's Documents folder.
    DocumentCache documentCache() const { return DocumentCache(m_documentsDirectory); }
    // The clock of the model's waits and edit times; the reading pane's waits use it too.
    const std::shared_ptr<Clock>& clock() const { return m_clock; }
    // The manager that sends the model's requests; the reading pane downloads through it too.
    QNetworkAccessManager& network() { return m_network; }
    // The program's PDF text helpers and the text kept for the current account's documents (none
    // before an account is set); the reading panes' documents are searched with them.
    const PageTextSupply& pdfText() const { return m_pdfText; }
    // Erases the text kept for the current account's documents, on the global pool (which the
    // program's end waits for); what is still being read for them is kept nowhere.
    void eraseKeptText();
    // The assistant's controllers alive in the process, by chat file: every signed-in window's cache
    // takes a controller still answering from here, and an erasure stops its writes.
    const std::shared_ptr<AskControllerRegistry>& askControllers() const { return m_askControllers; }

    // --- lookups (first match in list order) ---
    std::optional<LibraryProject> project(const std::optional<QUuid>& id) const;
    std::optional<LibraryDocument> document(const std::optional<QUuid>& projectId,
                                            const std::optional<QUuid>& documentId) const;
    // Whether a project talks to the backend: syncing on, not the demonstration project, and no
    // documents or at least one with a URL.
    static bool canSync(const LibraryProject& project) { return ProjectList::canSync(project); }

    // --- backend ---
    // Called once at start-up with the backend origin and the token provider.
    void configureBackend(QUrl baseURL, TokenProvider tokenProvider);
    // A context for every component that calls the backend; nothing until both are set.
    std::optional<BackendContext> backendContext() const;

    // --- account and library file ---
    // Switches to the account of userId ("local" without one): drops the cached controllers, takes
    // over the single-account files once, loads the account's library file, and gives its projects the
    // chat files named by project alone that they have none in place of (ChatFile::takeOverUnkeyedFiles).
    // The same key again does nothing. A file that cannot be read or decoded gives an empty library and is
    // set aside
    // (".unreadable-<UTC time>") before the first save replaces it.
    void setAccount(const std::optional<QString>& userId);
    // Rewrites the account's library file atomically; nothing while the key is empty or without a
    // Documents folder. A failed write keeps the library in memory, shows in saveFailure() and is
    // tried again every kSaveRetryDelay on the model's clock until a write works.
    void save();
    static constexpr std::chrono::seconds kSaveRetryDelay = LibraryFileStore::kSaveRetryDelay;
    // While the library file or a project's workspace cannot be saved: one sentence for the user
    // (the window shows it when saveFailureChanged() reports it); nothing when every save works.
    std::optional<QString> saveFailure() const;
    // While a project opened found its stored notes and marks damaged (kept aside, never written
    // again), until dismissed: one sentence for the user saying so and where the files are kept.
    std::optional<QString> workspaceDamage() const;
    // Dismisses every damage told so far.
    void dismissWorkspaceDamage();
    // The library file of the current account, if any.
    std::optional<QString> libraryFilePath() const;
    // Removes the library file with `remove`, after every write of it handed over before (they run off
    // the GUI thread); `remove` runs on another thread.
    void removeLibraryFile(std::function<void(const QString& path)> remove);

    // --- workspaces ---
    // The project's WorkspaceController, made on first use and kept until the account, the project's
    // sync setting or the project itself goes. It syncs with the backend when the backend is
    // configured and the project is in the library and canSync(); it then registers the space under
    // the title the project had when the controller was made, before its first sync. Its store is
    // the one store of the snapshot file "tavrin-ws-<accountKey>-<UUID>.json".
    std::shared_ptr<WorkspaceController> workspace(const QUuid& projectId);
    // Whether a workspace has local changes not yet pushed to the backend.
    bool hasUnpushedWorkspaceChanges() const;
    // Pushes what every workspace has waiting, side by side, and returns when all have ended or
    // after `limit` on the model's clock: true when nothing is left. What is left stays in each
    // workspace's outbox (and file) for a later sync. For the window's close and the sign-out.
    QCoro::Task<bool> pushWorkspaces(std::chrono::milliseconds limit);
    // The snapshot file of a project under the current account.
    std::optional<QString> snapshotPath(const QUuid& projectId) const;

    // --- project list ---
    // Brings the project list in line with the backend's spaces, registers unknown local projects and
    // runs the upload passes. A project whose backend deletion failed is not added back: its
    // deletion is retried here.
    QCoro::Task<> syncLibrary();
    // Drops the project's controller, deletes its snapshot file and journals and the account's chat file
    // of it (its assistant controller alive in the process writes it no more), removes it and saves.
    void removeProjectLocally(const QUuid& projectId);
    // A new project at the front, syncing on; a blank name gives "Untitled Project". With a backend,
    // registers its space at once (without waiting), so that saves into it and its refreshes work.
    LibraryProject createProject(const QString& name);

    // --- documents ---
    // Merges the backend's documents, uploads and court orders into the project, saves, re-polls
    // while uploads are processing (15, 30, 60, 60 s … on the model's clock, at most one pending per
    // project) and then starts the project's offline copies and its upload pass.
    QCoro::Task<> loadRemoteDocuments(QUuid projectId);
    // The same for a refresh the user's action asked for (a save into the project): a space marked
    // unregistered by an earlier 404 is asked again.
    QCoro::Task<> reloadRemoteDocuments(QUuid projectId);
    // Copies every remote document of the project that has no offline copy yet, one at a time.
    QCoro::Task<> downloadCaseOffline(QUuid projectId);
    bool isDownloadingOffline(const QUuid& projectId) const;
    bool isAvailableOffline(const LibraryDocument& document) const;
    bool hasOfflinePending(const QUuid& projectId) const;
    // Uploads the project's local documents that the backend does not have, one at a time; a refusal
    // (403, 413, 429) is recorded in the document's uploadError and not retried.
    QCoro::Task<> uploadPendingDocuments(QUuid projectId);
    // Clears the document's uploadError and starts an upload pass.
    void retryUpload(const QUuid& documentId, const QUuid& projectId);
    // Copies or converts a picked file to "imports/<UUID>.pdf", adds it to the project (or to the
    // project "Imported"), saves and starts the upload pass. Nothing when the import failed.
    QCoro::Task<std::optional<LibraryDocument>> importDocument(QUrl fileURL, std::optional<QUuid> projectId);

    // --- sync setting, deletion, case linking ---
    void setSyncEnabled(bool enabled, const QUuid& projectId);
    QCoro::Task<> deleteProject(QUuid projectId);
    // True when the document was deleted; false with lastActionMessage set when the backend refused.
    QCoro::Task<bool> deleteDocument(QUuid documentId, QUuid projectId);
    QCoro::Task<QList<RemoteCase>> availableCases();
    QCoro::Task<bool> linkProject(QUuid projectId, RemoteCase remoteCase);
    QCoro::Task<> unlinkCase(QUuid projectId);

Q_SIGNALS:
    void projectsChanged();
    void workspacesChanged();
    void apiBaseURLChanged();
    void tokenProviderChanged();
    void offlineProgressChanged();
    void offlineFileIdsChanged();
    void downloadingProjectsChanged();
    void lastActionMessageChanged();
    // A save of the library or of a workspace started failing, or works again.
    void saveFailureChanged();
    // A project's load found damage, or the damage was dismissed.
    void workspaceDamageChanged();
    void unregisteredSpacesChanged();
    void uploadingProjectsChanged();
    void refreshScheduledChanged();
    void refreshBackoffChanged();
    void accountKeyChanged();

private:
    // The backend knows the space now (this device registered or linked it): a mark from an earlier
    // 404 goes, so its documents are asked for again.
    void noteSpaceRegistered(const QUuid& projectId);
    void setProjects(QList<LibraryProject> projects) { m_projects->setProjects(std::move(projects)); }
    void setLastActionMessage(std::optional<QString> message);
    void setAccountKey(const QString& key);
    // Applies change to a copy of the first project with the id and writes it back when it differs;
    // false when there is no such project.
    bool updateProject(const QUuid& projectId, const std::function<void(LibraryProject&)>& change) {
        return m_projects->update(projectId, change);
    }
    const LibraryProject* findProject(const QUuid& projectId) const { return m_projects->find(projectId); }

    std::optional<APISyncTransport> transport();
    // Runs a task on the next turn of the event loop, as long as the model lives.
    void startTask(std::function<QCoro::Task<>()> task);
    QCoro::Task<> scheduleRefresh(QUuid projectId, int seconds);
    QCoro::Task<> registerSpaceAndUpload(APISyncTransport transport, QUuid projectId, QString title);

    // Spaces whose backend deletion failed, per account, kept in the settings until it succeeds.
    QSet<QUuid> pendingSpaceDeletions() const;
    void setPendingSpaceDeletions(const QSet<QUuid>& ids);

    std::optional<QUrl> m_apiBaseURL;
    TokenProvider m_tokenProvider;
    std::optional<QString> m_lastActionMessage;
    QSet<QUuid> m_unregisteredSpaces;
    QSet<QUuid> m_refreshScheduled;
    QHash<QUuid, int> m_refreshBackoff;
    QString m_accountKey;

    std::optional<QString> m_documentsDirectory;
    std::shared_ptr<Settings> m_settings;
    std::shared_ptr<Clock> m_clock;
    // m_clock brought to the backend's time by the sync replies; workspaces stamp edits with it.
    std::shared_ptr<ServerAlignedClock> m_serverClock;
    QNetworkAccessManager m_network;
    PageTextSupply m_pdfText;
    QString m_pdfTextFolder;
    // Each account's kept text used in this process, so that its erasure reaches every reading of it.
    QHash<QString, std::shared_ptr<PageTextCache>> m_keptTexts;
    ProjectList* m_projects;
    LibraryFileStore* m_libraryFile;
    WorkspaceRegistry* m_registry;
    UploadQueue* m_uploads;
    OfflineCopies* m_offline;
    std::shared_ptr<AskControllerRegistry> m_askControllers;
};
