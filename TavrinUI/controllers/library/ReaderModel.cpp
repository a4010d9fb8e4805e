#include "ReaderModel.h"

#include "FileWorkspacePersistence.h"
#include "LibraryFile.h"
#include "UuidText.h"
#include "workspace/WorkspaceController.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

const QUuid ReaderModel::demoProjectId =
    QUuid::fromString(QStringLiteral("11111111-1111-1111-1111-111111111111"));
const QUuid ReaderModel::importedProjectId =
    QUuid::fromString(QStringLiteral("44444444-4444-4444-4444-444444444444"));

ReaderModel::Environment ReaderModel::Environment::standard() {
    Environment environment;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty()) {
        QDir().mkpath(documents);
        environment.documentsDirectory = documents;
    }
    return environment;
}

ReaderModel::ReaderModel(QObject* parent) : ReaderModel(Environment::standard(), parent) {}

ReaderModel::ReaderModel(Environment environment, QObject* parent)
    : ReaderModel(std::move(environment), {}, parent) {}

ReaderModel::ReaderModel(Environment environment, QList<LibraryProject> projects, QObject* parent)
    : QObject(parent), m_projects(std::move(projects)),
      m_documentsDirectory(std::move(environment.documentsDirectory)),
      m_settings(environment.settings ? environment.settings : std::make_shared<QSettings>()),
      m_clock(environment.clock ? environment.clock : Clock::system()),
      m_serverClock(std::make_shared<ServerAlignedClock>(m_clock)) {
    m_offlineFileIds = documentCache().cachedFileIds();
}

ReaderModel::~ReaderModel() = default;

// --- setters ---

void ReaderModel::setProjects(QList<LibraryProject> projects) {
    if (projects == m_projects)
        return;
    m_projects = std::move(projects);
    Q_EMIT projectsChanged();
}

void ReaderModel::setOfflineProgress(std::optional<OfflineProgress> progress) {
    if (progress == m_offlineProgress)
        return;
    m_offlineProgress = progress;
    Q_EMIT offlineProgressChanged();
}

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

LibraryProject* ReaderModel::findProject(const QUuid& projectId) {
    for (LibraryProject& project : m_projects) {
        if (project.id == projectId)
            return &project;
    }
    return nullptr;
}

bool ReaderModel::updateProject(const QUuid& projectId, const std::function<void(LibraryProject&)>& change) {
    LibraryProject* project = findProject(projectId);
    if (!project)
        return false;
    LibraryProject changed = *project;
    change(changed);
    if (changed != *project) {
        *project = std::move(changed);
        Q_EMIT projectsChanged();
    }
    return true;
}

void ReaderModel::startTask(std::function<QCoro::Task<>()> task) {
    QTimer::singleShot(0, this, [task = std::move(task)] {
        QCoro::Task<> running = task();
        Q_UNUSED(running) // runs on by itself; its frame goes when it finishes
    });
}

// --- lookups ---

std::optional<LibraryProject> ReaderModel::project(const std::optional<QUuid>& id) const {
    if (!id)
        return std::nullopt;
    for (const LibraryProject& project : m_projects) {
        if (project.id == *id)
            return project;
    }
    return std::nullopt;
}

std::optional<LibraryDocument> ReaderModel::document(const std::optional<QUuid>& projectId,
                                                     const std::optional<QUuid>& documentId) const {
    if (!projectId || !documentId)
        return std::nullopt;
    const auto found = project(projectId);
    if (!found)
        return std::nullopt;
    for (const LibraryDocument& document : found->documents) {
        if (document.id == *documentId)
            return document;
    }
    return std::nullopt;
}

bool ReaderModel::canSync(const LibraryProject& project) {
    if (!project.syncEnabled || project.id == demoProjectId)
        return false;
    if (project.documents.isEmpty())
        return true;
    return std::any_of(project.documents.begin(), project.documents.end(),
                       [](const LibraryDocument& d) { return d.url.has_value(); });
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
    m_workspaces.clear();
    m_askControllers.clear();
    Q_EMIT workspacesChanged();
    LibraryFile::migrateLegacyFiles(m_documentsDirectory, key);
    LibraryFile::removeStaleTemporaries(m_documentsDirectory, m_clock->now());
    m_unreadableLibraryFile.reset();
    QList<LibraryProject> loaded;
    if (const auto path = LibraryFile::libraryPath(m_documentsDirectory, key)) {
        LibraryFile::ReadResult result = LibraryFile::read(*path, m_documentsDirectory);
        loaded = std::move(result.projects);
        if (result.unreadable)
            m_unreadableLibraryFile = *path;
    }
    setProjects(std::move(loaded));
}

std::optional<QString> ReaderModel::libraryFilePath() const {
    return LibraryFile::libraryPath(m_documentsDirectory, m_accountKey);
}

void ReaderModel::save() {
    const auto path = libraryFilePath();
    if (!path)
        return;
    if (m_unreadableLibraryFile == *path) {
        // A damaged file is kept under another name rather than silently replaced by an empty library.
        if (!LibraryFile::setAside(*path, m_clock->now()))
            return;
        m_unreadableLibraryFile.reset();
    }
    QList<LibraryFile::StoredProject> stored;
    stored.reserve(m_projects.size());
    for (const LibraryProject& project : m_projects)
        stored.append(LibraryFile::storedProject(project, m_documentsDirectory));
    const bool written = LibraryFile::write(*path, LibraryFile::encode(stored));
    if (written != m_librarySaveFailed)
        return;
    m_librarySaveFailed = !written;
    Q_EMIT saveFailureChanged();
    if (m_librarySaveFailed && !m_librarySaveRetry) {
        m_librarySaveRetry = true;
        startTask([this] { return retryLibrarySave(); });
    }
}

QCoro::Task<> ReaderModel::retryLibrarySave() {
    QPointer<ReaderModel> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    while (m_librarySaveFailed) {
        co_await clock->sleep(kSaveRetryDelay);
        if (!self)
            co_return;
        save();
    }
    m_librarySaveRetry = false;
}

std::optional<QString> ReaderModel::saveFailure() const {
    if (m_librarySaveFailed)
        return QStringLiteral("Couldn't save your library on this computer. Nothing is lost while Tavrin "
                              "stays open; it keeps trying to save.");
    for (const auto& workspace : m_workspaces) {
        if (auto failure = workspace->saveFailure())
            return failure;
    }
    return std::nullopt;
}

// --- workspaces ---

std::optional<QString> ReaderModel::snapshotPath(const QUuid& projectId) const {
    if (!m_documentsDirectory)
        return std::nullopt;
    return QDir(*m_documentsDirectory).filePath(LibraryFile::snapshotFileName(m_accountKey, projectId));
}

// --- project list ---

void ReaderModel::removeProjectLocally(const QUuid& projectId) {
    if (m_workspaces.remove(projectId) > 0)
        Q_EMIT workspacesChanged();
    if (const auto path = snapshotPath(projectId))
        FileWorkspacePersistence::removeFiles(*path);
    QList<LibraryProject> remaining = m_projects;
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
    QList<LibraryProject> projects = m_projects;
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
