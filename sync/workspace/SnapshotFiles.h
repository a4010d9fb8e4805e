#pragma once

#include "core/Result.h"
#include "sync/workspace/JournalAppend.h"
#include "sync/workspace/PersistenceFailure.h"
#include "sync/workspace/SnapshotDelta.h"
#include "sync/workspace/WorkspaceDamage.h"
#include "sync/workspace/WorkspaceSnapshot.h"

#include <QDateTime>
#include <QFuture>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The files of one stored workspace: the snapshot file "<path>" and the journals
// "<path>.journal-<n>" beside it. A journal holds checksummed deltas (WorkspaceJournal.h) that
// apply over the snapshot, journal by journal in the order of n. Every delta states absolute
// values, so replaying a journal over a snapshot that already holds it changes nothing; that makes
// folding crash-safe: a fold starts a new journal for later records, writes the snapshot of the
// journals before it atomically, and only then deletes them. The snapshot file ends in its check
// (SnapshotCheck.h): one whose check fails is damaged like one that cannot be read.
//
// Writers: appends go to a journal of this object's own, created for it and held (JournalLock.h)
// until a load, a fold or a snapshot written whole starts the next one. Journals are deleted only
// from the first on up to one that another writer (another program on the same folder) holds.
//
// Reading: each journal is read up to its first bad record. A last line without its line feed is
// a write cut short by a kill or a failure (appends after a failure that could not be undone go to
// a new journal, as do those of a new process): it is passed over and the next journal applies. A
// bad line that ends in its line feed cannot come from a cut-short write: it is damage from
// outside. The state stops before it (a state that really was, with its cursor, so the next sync
// pulls again whatever came after); that state is written as the snapshot, and then that journal
// and every later one are renamed aside (".unreadable-<UTC>"), kept but no longer read, and the
// load says so (WorkspaceDamage). Skipping only the bad record would mix later values with a
// cursor and outbox that assumed it.
//
// One object per path in the process (of()), shared by every persistence of that path. Its
// functions block: call them off the GUI thread.
class SnapshotFiles final : public std::enable_shared_from_this<SnapshotFiles> {
    struct Key {
        explicit Key() = default;
    };

public:
    static std::shared_ptr<SnapshotFiles> of(const QString& path);
    SnapshotFiles(Key, QString path);
    ~SnapshotFiles();

    static QString journalPath(const QString& path, qint64 n);
    // Removes the snapshot file of `path` and its journals, after any fold under way.
    static void remove(const QString& path);

    // The form a load gives the state in.
    enum class Form {
        Listed,  // a snapshot; read from a snapshot file alone, in that file's order
        Content, // what a store holds, built as the file is read (no snapshot lists on the way)
    };
    struct Loading {
        // Whether there were files, or why the snapshot could not be decoded.
        Result<bool, PersistenceFailure> found = false;
        WorkspaceSnapshot snapshot{}; // Form::Listed
        WorkspaceContent content{};   // Form::Content
        // What was found damaged and where it is kept; nothing when nothing was.
        std::optional<WorkspaceDamage> damage{};
    };
    // The snapshot with every journal applied; nothing when there are no files. A snapshot that
    // cannot be read, fails its check (SnapshotCheck.h) or does not decode, is renamed aside with its
    // journals (then: nothing, or the decoding failure), and said so in the damage. When the journals read
    // outweigh the snapshot (and kFoldBytes), the state read is written as the snapshot in the background and
    // the journals it holds are deleted, so that what a load replays stays bounded even when no process lives
    // long enough to fold after an append.
    Loading load(const QDateTime& now, Form form);
    // Waits for a fold started in the background (after an append or a load) to end.
    void waitForBackgroundWork();
    // Replaces the snapshot atomically and deletes the journals it supersedes.
    Result<Done, PersistenceFailure> writeSnapshot(const QByteArray& bytes);
    // Appends one record line and syncs it to the disk. A failure gives the system's reason and
    // takes the journal back to what it held before (removing a journal it created), so failed
    // saves leave nothing behind; when that cannot be done the next record starts a new journal,
    // so the cut-short record stays the tail of its file.
    Result<Done, PersistenceFailure> append(const QByteArray& record);
    // The same for a record given in pieces, written one after the other.
    Result<Done, PersistenceFailure> append(const QList<QByteArray>& record);
    // The same for the record of `delta`. A record of kStreamedRecordBytes or more (an import, a
    // large pull) is written as it is encoded, its checksum put in place once the rest is written
    // and its line feed last, so that a write cut short anywhere is a torn tail. It is on disk, as
    // every record, before this returns. Fails, leaving the journal as it was, when the delta holds a
    // non-finite number or an invalid date.
    Result<Done, PersistenceFailure> append(const SnapshotDelta& delta);
    static constexpr qsizetype kStreamedRecordBytes = qsizetype(8) << 20;

    // How appends hand bytes to an open file: write(2) unless set. A test sets a writer that runs
    // out of space part-way, as a full disk does; nothing restores write(2) but setting it again.
    using FileWrite = JournalAppend::FileWrite;
    void setFileWrite(FileWrite write);
    // The size from which records are written as they are encoded (kStreamedRecordBytes unless
    // set): lets a test stream small records.
    void setStreamedRecordBytes(qsizetype bytes);
    // Starts a fold on the thread pool when the journals have outgrown the snapshot (at least
    // kFoldBytes), unless one is running.
    void foldLaterIfDue();
    // Folds every journal written so far into the snapshot; false when it could not (it then
    // leaves every file as it was). Waits for a fold under way.
    bool fold();

    // Folding once the journals reach the snapshot's size keeps what a save writes, on average, to
    // about twice its record (the record, then its share of the next snapshot), and a load to about
    // twice the reading of the snapshot alone.
    static constexpr qint64 kFoldBytes = 1 << 20;
    // A load also folds once it finds this many journals, however small.
    static constexpr qsizetype kFoldJournals = 16;

private:
    qint64 lastJournal() const;
    // Appends go to a new journal from now on. Under m_appendMutex.
    void letGoOfJournal();
    static qint64 systemWrite(int fd, const char* data, qint64 size);
    // Writes `state`, read from the snapshot and `journals`, as the snapshot on the pool, unless
    // the files changed since.
    void foldLoadedLater(WorkspaceSnapshot state, QList<std::pair<qint64, QString>> journals,
                         qint64 journalBytes);
    // Opens the journal, writes its header when new, then the line through `writeLine` (the errno
    // of its failure, 0 once written), and syncs; on a failure takes the journal back.
    Result<Done, PersistenceFailure> appendLine(const std::function<int(JournalAppend&)>& writeLine);

    const QString m_path;
    QMutex m_filesMutex;  // held through a load, a fold or a snapshot write
    QMutex m_appendMutex; // held through an append and while a fold picks its last journal
    qint64 m_journal = 0; // the journal appends go to; 0: a new one
    int m_journalFd = -1; // that journal, open and held (JournalLock.h)
    qint64 m_journalBytes = 0;
    qint64 m_snapshotBytes = 0;
    qint64 m_nextFoldAt = 0;
    qint64 m_generation = 0; // under m_filesMutex: counts the loads and the snapshots written
    std::atomic<bool> m_foldQueued = false;
    QFuture<void> m_background;                             // under m_appendMutex
    FileWrite m_write;                                      // under m_appendMutex
    qsizetype m_streamedRecordBytes = kStreamedRecordBytes; // under m_appendMutex
};
