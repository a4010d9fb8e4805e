#include "LibraryFileStore.h"

#include "LibraryFile.h"
#include "ProjectList.h"

#include <QPointer>
#include <QTimer>

LibraryFileStore::LibraryFileStore(std::optional<QString> documentsDirectory, std::shared_ptr<Clock> clock,
                                   const ProjectList& projects, QObject* parent)
    : QObject(parent), m_documentsDirectory(std::move(documentsDirectory)), m_clock(std::move(clock)),
      m_projects(projects) {}

QList<LibraryProject> LibraryFileStore::open(const QString& accountKey) {
    m_accountKey = accountKey;
    LibraryFile::migrateLegacyFiles(m_documentsDirectory, accountKey);
    LibraryFile::removeStaleTemporaries(m_documentsDirectory, m_clock->now());
    m_unreadableFile.reset();
    const auto file = path();
    if (!file)
        return {};
    LibraryFile::ReadResult result = LibraryFile::read(*file, m_documentsDirectory);
    if (result.unreadable)
        m_unreadableFile = *file;
    return std::move(result.projects);
}

std::optional<QString> LibraryFileStore::path() const {
    return LibraryFile::libraryPath(m_documentsDirectory, m_accountKey);
}

void LibraryFileStore::save() {
    const auto file = path();
    if (!file)
        return;
    if (m_unreadableFile == *file) {
        // A damaged file is kept under another name rather than silently replaced by an empty library.
        if (!LibraryFile::setAside(*file, m_clock->now()))
            return;
        m_unreadableFile.reset();
    }
    QList<LibraryFile::StoredProject> stored;
    stored.reserve(m_projects.projects().size());
    for (const LibraryProject& project : m_projects.projects())
        stored.append(LibraryFile::storedProject(project, m_documentsDirectory));
    const bool written = LibraryFile::write(*file, LibraryFile::encode(stored));
    if (written != m_saveFailed)
        return;
    m_saveFailed = !written;
    Q_EMIT saveFailedChanged();
    if (m_saveFailed && !m_retrying) {
        m_retrying = true;
        QTimer::singleShot(0, this, [this] {
            QCoro::Task<> retry = retrySave();
            Q_UNUSED(retry) // runs on by itself
        });
    }
}

QCoro::Task<> LibraryFileStore::retrySave() {
    QPointer<LibraryFileStore> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    while (m_saveFailed) {
        co_await clock->sleep(kSaveRetryDelay);
        if (!self)
            co_return;
        save();
    }
    m_retrying = false;
}
