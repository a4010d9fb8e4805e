#include "LibraryFileStore.h"

#include "LibraryFile.h"
#include "ProjectList.h"

#include <QPointer>

LibraryFileStore::LibraryFileStore(std::optional<QString> documentsDirectory, std::shared_ptr<Clock> clock,
                                   const ProjectList& projects, std::shared_ptr<SerialWorker> writer,
                                   FileWrite write, QObject* parent)
    : QObject(parent), m_documentsDirectory(std::move(documentsDirectory)), m_clock(std::move(clock)),
      m_projects(projects), m_writer(writer ? std::move(writer) : std::make_shared<SerialWorker>()),
      m_write(write ? std::move(write) : FileWrite(&LibraryFile::write)) {}

LibraryFileStore::~LibraryFileStore() {
    // What was saved last is on the disk before the program (or the account) goes.
    m_writer->wait();
}

QList<LibraryProject> LibraryFileStore::open(const QString& accountKey) {
    // A file still being written (the same account signed in again at once) is read once written;
    // at a start nothing is.
    m_writer->wait();
    m_handed.reset();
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
    QByteArray bytes = LibraryFile::encode(stored);
    // The refresh loops save every few seconds, mostly with nothing changed.
    if (!m_saveFailed && m_handed && m_handed->first == *file && m_handed->second == bytes)
        return;
    m_handed.emplace(*file, bytes);
    // Runs while this object stands: the destructor waits for the worker.
    m_writer->post([this, path = *file, bytes = std::move(bytes), write = m_write] {
        const bool written = write(path, bytes);
        QMetaObject::invokeMethod(
            this, [this, written] { noteWritten(written); }, Qt::QueuedConnection);
    });
}

void LibraryFileStore::removeFile(std::function<void(const QString& path)> remove) {
    const auto file = path();
    if (!file)
        return;
    m_handed.reset();
    m_writer->post([path = *file, remove = std::move(remove)] { remove(path); });
}

void LibraryFileStore::noteWritten(bool written) {
    if (written == m_saveFailed) {
        m_saveFailed = !written;
        Q_EMIT saveFailedChanged();
    }
    if (m_saveFailed && !m_retrying) {
        m_retrying = true;
        QCoro::Task<> retry = retryLater();
        Q_UNUSED(retry) // runs on by itself
    }
}

QCoro::Task<> LibraryFileStore::retryLater() {
    QPointer<LibraryFileStore> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(kSaveRetryDelay);
    if (!self)
        co_return;
    m_retrying = false;
    // Its outcome comes back through noteWritten, which waits again while writes fail.
    if (m_saveFailed)
        save();
}
