#pragma once

#include "LibraryProject.h"
#include "core/Clock.h"
#include "core/SerialWorker.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ProjectList;

// The library file of the signed-in account. open() reads the account's file (after taking over the
// single-account files once and removing stale temporaries); save() rewrites it atomically with the
// projects as they are. A file that cannot be read or decoded gives an empty library and is set aside
// (".unreadable-<UTC time>") before the first save replaces it. The file is written on a worker
// thread, one write after another in the order saved, so that the window never waits for the disk;
// a save of what was last handed over writes nothing. A failed write keeps the library in memory,
// shows in saveFailed() once it is known and is tried again every kSaveRetryDelay on the clock until a
// write works. The destructor waits for the writes handed over. GUI thread only.
class LibraryFileStore : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kSaveRetryDelay{30};
    // How the file's bytes reach the disk (LibraryFile::write unless a test sets otherwise); called on
    // the worker's thread.
    using FileWrite = std::function<bool(const QString& path, const QByteArray& bytes)>;

    // `writer`: the worker the writes go through, shared by stores that must see each other's writes
    // (null: a worker of its own).
    LibraryFileStore(std::optional<QString> documentsDirectory, std::shared_ptr<Clock> clock,
                     const ProjectList& projects, std::shared_ptr<SerialWorker> writer = nullptr,
                     FileWrite write = {}, QObject* parent = nullptr);
    ~LibraryFileStore() override;

    // Reads the library of the account key; no projects without a Documents folder.
    QList<LibraryProject> open(const QString& accountKey);
    // The library file of the account last opened; nothing while there is none.
    std::optional<QString> path() const;
    void save();
    // Runs `remove` with the file's path on the worker, after the writes handed over before, so that
    // none of them brings the file back; the next save writes it again.
    void removeFile(std::function<void(const QString& path)> remove);
    bool saveFailed() const { return m_saveFailed; }

Q_SIGNALS:
    void saveFailedChanged();

private:
    void noteWritten(bool written);
    QCoro::Task<> retryLater();

    std::optional<QString> m_documentsDirectory;
    std::shared_ptr<Clock> m_clock;
    const ProjectList& m_projects;
    std::shared_ptr<SerialWorker> m_writer;
    FileWrite m_write;
    QString m_accountKey;
    // The file that could not be read when it was opened; set aside before the first save.
    std::optional<QString> m_unreadableFile;
    // What was last handed to the worker, and for which file.
    std::optional<std::pair<QString, QByteArray>> m_handed;
    bool m_saveFailed = false;
    bool m_retrying = false;
};
