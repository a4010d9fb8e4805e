#pragma once

#include "LibraryProject.h"
#include "core/Clock.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class ProjectList;

// The library file of the signed-in account. open() reads the account's file (after taking over the
// single-account files once and removing stale temporaries); save() rewrites it atomically with the
// projects as they are. A file that cannot be read or decoded gives an empty library and is set aside
// (".unreadable-<UTC time>") before the first save replaces it. A failed write keeps the library in
// memory, shows in saveFailed() and is tried again every kSaveRetryDelay on the clock until a write
// works. GUI thread only.
class LibraryFileStore : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kSaveRetryDelay{30};

    LibraryFileStore(std::optional<QString> documentsDirectory, std::shared_ptr<Clock> clock,
                     const ProjectList& projects, QObject* parent = nullptr);

    // Reads the library of the account key; no projects without a Documents folder.
    QList<LibraryProject> open(const QString& accountKey);
    // The library file of the account last opened; nothing while there is none.
    std::optional<QString> path() const;
    void save();
    bool saveFailed() const { return m_saveFailed; }

Q_SIGNALS:
    void saveFailedChanged();

private:
    QCoro::Task<> retrySave();

    std::optional<QString> m_documentsDirectory;
    std::shared_ptr<Clock> m_clock;
    const ProjectList& m_projects;
    QString m_accountKey;
    // The file that could not be read when it was opened; set aside before the first save.
    std::optional<QString> m_unreadableFile;
    bool m_saveFailed = false;
    bool m_retrying = false;
};
