#include "ReaderModel.h"

#include "LibraryFile.h"
#include "assistant/AskControllerRegistry.h"
#include "assistant/ChatFile.h"
#include "core/Settings.h"
#include "pdfengine/text/PageTextCache.h"
#include "pdfengine/text/TextHelperPool.h"
#include "sync/api/UuidText.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "workspace/TextWriterNumber.h"
#include "workspace/WorkspaceController.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

ReaderModel::Environment ReaderModel::Environment::standard() {
    Environment environment;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty()) {
        QDir().mkpath(documents);
        environment.documentsDirectory = documents;
    }
    environment.pdfTextHelpers = std::make_shared<TextHelperPool>();
    environment.pdfTextFolder = PageTextCache::defaultFolder();
    return environment;
}

ReaderModel::ReaderModel(QObject* parent) : ReaderModel(Environment::standard(), parent) {}

ReaderModel::ReaderModel(Environment environment, QObject* parent)
    : ReaderModel(std::move(environment), {}, parent) {}

ReaderModel::ReaderModel(Environment environment, QList<LibraryProject> projects, QObject* parent)
    : QObject(parent), m_documentsDirectory(std::move(environment.documentsDirectory)),
      m_settings(environment.settings ? environment.settings : std::make_shared<Settings>()),
      m_clock(environment.clock ? environment.clock : Clock::system()),
      m_serverClock(std::make_shared<ServerAlignedClock>(m_clock)),
      m_pdfText(PageTextSupply{std::move(environment.pdfTextHelpers), nullptr}),
      m_pdfTextFolder(std::move(environment.pdfTextFolder)),
      m_projects(new ProjectList(std::move(projects), this)),
      m_libraryFile(new LibraryFileStore(m_documentsDirectory, m_clock, *m_projects,
                                         std::move(environment.libraryWriter), {}, this)),
      m_registry(new WorkspaceRegistry(m_serverClock, TextWriterNumber::of(*m_settings), this)),
      m_uploads(new UploadQueue(
          *m_projects, [this] { return transport(); }, [this] { save(); }, this)),
      m_offline(new OfflineCopies(*m_projects, documentCache(), m_network, this)),
      m_askControllers(std::make_shared<AskControllerRegistry>()) {
    connect(m_projects, &ProjectList::projectsChanged, this, &ReaderModel::projectsChanged);
    connect(m_libraryFile, &LibraryFileStore::saveFailedChanged, this, &ReaderModel::saveFailureChanged);
    connect(m_registry, &WorkspaceRegistry::workspacesChanged, this, &ReaderModel::workspacesChanged);
    connect(m_registry, &WorkspaceRegistry::saveFailureChanged, this, &ReaderModel::saveFailureChanged);
    connect(m_registry, &WorkspaceRegistry::damageChanged, this, &ReaderModel::workspaceDamageChanged);
    connect(m_registry, &WorkspaceRegistry::spaceRegistered, this, &ReaderModel::noteSpaceRegistered);
    connect(m_uploads, &UploadQueue::uploadingProjectsChanged, this, &ReaderModel::uploadingProjectsChanged);
    connect(m_offline, &OfflineCopies::progressChanged, this, &ReaderModel::offlineProgressChanged);
    connect(m_offline, &OfflineCopies::fileIdsChanged, this, &ReaderModel::offlineFileIdsChanged);
    connect(m_offline, &OfflineCopies::downloadingProjectsChanged, this,
            &ReaderModel::downloadingProjectsChanged);
}

ReaderModel::~ReaderModel() {
    // The parts go first, while the network manager they send through and the model they save with
    // are still whole: a task of theirs that a destroyed reply wakes finds its part gone.
    delete m_offline;
    delete m_uploads;
    delete m_registry;
    delete m_libraryFile;
    delete m_projects;
}

// --- setters ---

void ReaderModel::setLastActionMessage(std::optional<QString> message) {
    if (message == m_lastActionMessage)
        return;
    m_lastActionMessage = std::move(message);
    Q_EMIT lastActionMessageChanged();
}

void ReaderModel::setAccountKey(const QString& key) {
    if (key == m_accountKey)
        return;
    m_accountKey = key;
    Q_EMIT accountKeyChanged();
}

void ReaderModel::startTask(std::function<QCoro::Task<>()> task) {
    QTimer::singleShot(0, this, [task = std::move(task)] {
        QCoro::Task<> running = task();
        Q_UNUSED(running) // runs on by itself; its frame goes when it finishes
    });
}

// --- lookups ---

std::optional<LibraryProject> ReaderModel::project(const std::optional<QUuid>& id) const {
    return m_projects->project(id);
}

std::optional<LibraryDocument> ReaderModel::document(const std::optional<QUuid>& projectId,
                                                     const std::optional<QUuid>& documentId) const {
    return m_projects->document(projectId, documentId);
}

// --- backend ---

void ReaderModel::configureBackend(QUrl baseURL, TokenProvider tokenProvider) {
    if (m_apiBaseURL != baseURL) {
        m_apiBaseURL = std::move(baseURL);
        Q_EMIT apiBaseURLChanged();
    }
    m_tokenProvider = std::move(tokenProvider);
    Q_EMIT tokenProviderChanged();
}

std::optional<BackendContext> ReaderModel::backendContext() const {
    if (!m_apiBaseURL || !m_tokenProvider)
        return std::nullopt;
    return BackendContext(*m_apiBaseURL, m_tokenProvider);
}

std::optional<APISyncTransport> ReaderModel::transport() {
    if (!m_apiBaseURL || !m_tokenProvider)
        return std::nullopt;
    APISyncTransport api(*m_apiBaseURL, m_tokenProvider, &m_network);
    api.setServerClock(m_serverClock);
    return api;
}

// --- account and file ---

void ReaderModel::setAccount(const std::optional<QString>& userId) {
    const QString key = LibraryFile::accountKey(userId);
    if (key == m_accountKey)
        return;
    setAccountKey(key);
    if (!m_pdfTextFolder.isEmpty()) {
        std::shared_ptr<PageTextCache>& kept = m_keptTexts[key];
        if (!kept)
            kept = std::make_shared<PageTextCache>(m_pdfTextFolder, key);
        m_pdfText.cache = kept;
    }
    m_registry->clear();
    QList<LibraryProject> projects = m_libraryFile->open(key);
    QList<QUuid> ids;
    for (const LibraryProject& project : projects)
        ids.append(project.id);
    // Before anything can open a chat of these projects.
    ChatFile::takeOverUnkeyedFiles(m_documentsDirectory, key, ids);
    setProjects(std::move(projects));
}

std::optional<QString> ReaderModel::libraryFilePath() const {
    return m_libraryFile->path();
}

void ReaderModel::eraseKeptText() {
    if (const std::shared_ptr<PageTextCache> kept = m_keptTexts.take(m_accountKey))
        QThreadPool::globalInstance()->start([kept] { kept->erase(); });
}

void ReaderModel::removeLibraryFile(std::function<void(const QString& path)> remove) {
    m_libraryFile->removeFile(std::move(remove));
}

void ReaderModel::save() {
    m_libraryFile->save();
}

std::optional<QString> ReaderModel::saveFailure() const {
    if (m_libraryFile->saveFailed())
        return QStringLiteral("Couldn't save your library on this computer. Nothing is lost while Tavrin "
                              "stays open; it keeps trying to save.");
    return m_registry->saveFailure();
}

std::optional<QString> ReaderModel::workspaceDamage() const {
    const auto& workspaces = m_registry->workspaces();
    for (auto it = workspaces.constBegin(); it != workspaces.constEnd(); ++it) {
        auto damage = (*it)->damage();
        if (!damage)
            continue;
        // Named, since the window may show another project by now.
        if (const auto project = m_projects->project(it.key()))
            return QStringLiteral("\u201C%1\u201D: %2").arg(project->title, *damage);
        return damage;
    }
    return std::nullopt;
}

void ReaderModel::dismissWorkspaceDamage() {
    for (const auto& workspace : m_registry->workspaces())
        workspace->dismissDamage();
}

// --- workspaces ---

std::optional<QString> ReaderModel::snapshotPath(const QUuid& projectId) const {
    if (!m_documentsDirectory)
        return std::nullopt;
    return QDir(*m_documentsDirectory).filePath(LibraryFile::snapshotFileName(m_accountKey, projectId));
}

// --- project list ---

void ReaderModel::removeProjectLocally(const QUuid& projectId) {
    m_registry->remove(projectId);
    if (const auto path = snapshotPath(projectId))
        FileWorkspacePersistence::removeFiles(*path);
    // The chat's controller, in whichever window's cache or none (an answer still running from before a
    // sign-out), must not write back the file removed here.
    if (const auto chat = ChatFile::path(m_documentsDirectory, m_accountKey, projectId))
        m_askControllers->stopSaving(*chat);
    ChatFile::removeFiles(m_documentsDirectory, m_accountKey, projectId);
    QList<LibraryProject> remaining = projects();
    remaining.removeIf([&](const LibraryProject& p) { return p.id == projectId; });
    setProjects(std::move(remaining));
    save();
}

LibraryProject ReaderModel::createProject(const QString& name) {
    setLastActionMessage(std::nullopt);
    const QString trimmed = name.trimmed();
    LibraryProject project{QUuid::createUuid(),
                           trimmed.isEmpty() ? QStringLiteral("Untitled Project") : trimmed,
                           {},
                           true,
                           std::nullopt};
    QList<LibraryProject> projects = this->projects();
    projects.prepend(project);
    setProjects(std::move(projects));
    save();
    if (auto api = transport()) {
        const APISyncTransport registration = *api;
        startTask([this, registration, id = project.id, title = project.title] {
            return registerSpaceAndUpload(registration, id, title);
        });
    }
    return project;
}

// --- settings ---

QSet<QUuid> ReaderModel::pendingSpaceDeletions() const {
    QSet<QUuid> ids;
    if (m_accountKey.isEmpty())
        return ids;
    const QStringList texts =
        m_settings->value(QStringLiteral("library/pendingSpaceDeletions/") + m_accountKey).toStringList();
    for (const QString& text : texts) {
        if (const auto id = UuidText::parse(text))
            ids.insert(*id);
    }
    return ids;
}

void ReaderModel::setPendingSpaceDeletions(const QSet<QUuid>& ids) {
    if (m_accountKey.isEmpty())
        return;
    const QString key = QStringLiteral("library/pendingSpaceDeletions/") + m_accountKey;
    if (ids.isEmpty()) {
        m_settings->remove(key);
        return;
    }
    QStringList texts;
    for (const QUuid& id : ids)
        texts.append(UuidText::upper(id));
    texts.sort();
    m_settings->setValue(key, texts);
}
