#pragma once

#include "Clock.h"
#include "TransportFailure.h"
#include "WorkspacePersistence.h"

#include <QByteArray>
#include <QString>
#include <memory>

// A workspace snapshot kept in one JSON file: compact UTF-8 JSON with the members "objects",
// "links", "tombstones" (an object from UUID text to time), "outbox" and "cursor", in that order,
// dates as seconds since 2001 (see WorkspaceJson.h). Blocking work runs on the thread pool; the
// object keeps no state between calls besides its path.
class FileWorkspacePersistence final : public WorkspacePersistence {
public:
    // `clock` dates the name under which an unreadable file is kept.
    explicit FileWorkspacePersistence(QString path, std::shared_ptr<Clock> clock = Clock::system());

    const QString& path() const { return m_path; }

    // Replaces the file atomically (a reader finds the old or the new content, never a mixture).
    // Fails without touching the file when the snapshot holds a non-finite number or an invalid
    // date, and when the file cannot be written.
    QCoro::Task<Result<Done, PersistenceFailure>> save(WorkspaceSnapshot snapshot) override;
    // Nothing when there is no file. A file that exists but cannot be read, or does not decode, is
    // first renamed aside (asideName()) so that no later save replaces it; an unreadable one then
    // gives nothing, an undecodable one fails with the decoding failure.
    QCoro::Task<Result<std::optional<WorkspaceSnapshot>, PersistenceFailure>> load() override;

    static Result<QByteArray, PersistenceFailure> encode(const WorkspaceSnapshot& snapshot);
    static Result<WorkspaceSnapshot, DecodingFailure> decode(const QByteArray& bytes);
    // `path` + ".unreadable-" + the UTC time as yyyyMMddTHHmmss.
    static QString asideName(const QString& path, const QDateTime& now);

private:
    QString m_path;
    std::shared_ptr<Clock> m_clock;
};
