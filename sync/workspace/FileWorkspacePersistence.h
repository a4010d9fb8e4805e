#pragma once

#include "core/Clock.h"
#include "core/TransportFailure.h"
#include "sync/workspace/WorkspacePersistence.h"

#include <QByteArray>
#include <QString>
#include <memory>

class SnapshotFiles;

// A workspace kept in one snapshot file with journals of deltas beside it (SnapshotFiles.h). The
// snapshot is compact UTF-8 JSON with the members "objects", "links", "tombstones" (an object from
// UUID text to time), "outbox" and "cursor", in that order, dates as seconds since 2001 (see
// WorkspaceJson.h). A snapshot file written before journals existed loads as it is. Blocking work
// runs on the thread pool; every persistence of one path shares that path's SnapshotFiles.
class FileWorkspacePersistence final : public WorkspacePersistence {
public:
    // `clock` dates the name under which an unreadable file is kept.
    explicit FileWorkspacePersistence(QString path, std::shared_ptr<Clock> clock = Clock::system());

    const QString& path() const { return m_path; }

    // Replaces the file atomically (a reader finds the old or the new content, never a mixture)
    // and deletes the journals. Fails without touching the files when the snapshot holds a
    // non-finite number or an invalid date, and when the file cannot be written.
    QCoro::Task<Result<Done, PersistenceFailure>> save(WorkspaceSnapshot snapshot) override;
    // The snapshot with its journals applied; nothing when there are no files. A snapshot file that
    // exists but cannot be read, or does not decode, is first renamed aside (asideName()) with its
    // journals so that no later save replaces it; an unreadable one then gives nothing, an
    // undecodable one fails with the decoding failure. A damaged journal record stops the state
    // before it (SnapshotFiles.h). damageFound() then names the files kept aside.
    QCoro::Task<Result<std::optional<WorkspaceSnapshot>, PersistenceFailure>> load() override;
    // The same load, its content built on the pool as the file is read.
    QCoro::Task<Result<std::optional<WorkspaceContent>, PersistenceFailure>> loadContent() override;
    std::optional<WorkspaceDamage> damageFound() const override { return m_damage; }

    // Appends the delta to the journal as one checksummed record, synced to the disk; when the
    // journals have outgrown the snapshot, folds them into it later on the pool.
    bool appendsDeltas() const override { return true; }
    QCoro::Task<Result<Done, PersistenceFailure>> append(SnapshotDelta delta) override;
    // Folds every journal written so far into the snapshot now; false when it could not.
    QCoro::Task<bool> fold();

    // Removes the snapshot file at `path`, its journals (blocks while a fold of it runs) and the
    // record kept beside it for merging its free text (MergeRecord).
    static void removeFiles(const QString& path);
    // Whether `fileName` names a journal of the snapshot file named `snapshotName`.
    static bool isJournalOf(const QString& fileName, const QString& snapshotName);

    // The file's bytes, written directly (WorkspaceJsonWriter).
    static Result<QByteArray, PersistenceFailure> encode(const WorkspaceSnapshot& snapshot);
    // The same bytes through QJsonObject and QJsonDocument: the reference for the direct writer, and
    // what names the place of a value JSON cannot hold.
    static Result<QByteArray, PersistenceFailure> encodeThroughJsonObjects(const WorkspaceSnapshot& snapshot);
    static Result<WorkspaceSnapshot, DecodingFailure> decode(const QByteArray& bytes);
    // decode() into the form a store holds (WorkspaceContent::from of the snapshot).
    static Result<WorkspaceContent, DecodingFailure> decodeContent(const QByteArray& bytes);
    // `path` + ".unreadable-" + the UTC time as yyyyMMddTHHmmss.
    static QString asideName(const QString& path, const QDateTime& now);
    // Keeps a file that cannot be used out of the way of the next save, never over an earlier one kept
    // in the same second. Where the file is kept now (its own path when it cannot be renamed).
    static QString moveAside(const QString& path, const QDateTime& now);

private:
    QString m_path;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<SnapshotFiles> m_files;
    std::optional<WorkspaceDamage> m_damage;
};
