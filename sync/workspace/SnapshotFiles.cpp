#include "sync/workspace/SnapshotFiles.h"

#include "core/RegularFile.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/JournalLock.h"
#include "sync/workspace/SnapshotCheck.h"
#include "sync/workspace/SnapshotDelta.h"
#include "sync/workspace/WorkspaceJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtConcurrent>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kJournalInfix = QStringLiteral(".journal-");

QString registryKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The journals of `path` in the order they apply.
QList<std::pair<qint64, QString>> journalsOf(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = info.fileName() + kJournalInfix;
    QList<std::pair<qint64, QString>> journals;
    const QDir dir = info.dir();
    // A FIFO or other special file under a journal's name is listed too: it is damage, kept aside (a
    // journal never read, it would stop every later one from being written).
    for (const QString& name : dir.entryList({prefix + u'*'}, QDir::Files | QDir::System)) {
        bool ok = false;
        const qint64 n = QStringView(name).sliced(prefix.size()).toLongLong(&ok);
        if (ok && n > 0 && name.size() - prefix.size() == QString::number(n).size())
            journals.append({n, dir.filePath(name)});
    }
    std::sort(journals.begin(), journals.end());
    return journals;
}

// Writes the snapshot's JSON atomically, its check in place of its closing brace (SnapshotCheck.h).
Result<Done, PersistenceFailure> writeSnapshotFile(const QString& path, const QByteArray& json) {
    const QByteArray ending = SnapshotCheck::ending(json);
    const QByteArrayView checked = ending.isEmpty() ? QByteArrayView(json) : QByteArrayView(json).chopped(1);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return PersistenceFailure{QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
    if (file.write(checked.data(), checked.size()) != checked.size() || file.write(ending) != ending.size() ||
        !file.commit())
        return PersistenceFailure{QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
    return Done{};
}

QList<QString> pathsOf(const QList<std::pair<qint64, QString>>& journals) {
    QList<QString> paths;
    paths.reserve(journals.size());
    for (const auto& journal : journals)
        paths.append(journal.second);
    return paths;
}

// What the files of a workspace hold, read under the files mutex.
struct Contents {
    enum class Snapshot { None, Read, Unreadable, FailsCheck, Undecodable };
    Snapshot snapshot = Snapshot::None;
    QString decodingFailure;
    // Form::Listed: the snapshot as read, handed on as it is unless a journal record applies.
    WorkspaceSnapshot listed;
    // Form::Content from the start; Form::Listed once a journal record applies.
    std::optional<WorkspaceContent> content;
    qint64 snapshotBytes = 0;
    qint64 journalBytes = 0;
    QList<std::pair<qint64, QString>> journals; // those read
    QList<QString> damaged;                     // the first damaged journal and every later one

    WorkspaceSnapshot state() const { return content ? content->snapshot() : listed; }
};

Contents readContents(const QString& path, const QList<std::pair<qint64, QString>>& journals,
                      SnapshotFiles::Form form) {
    Contents c;
    if (form == SnapshotFiles::Form::Content)
        c.content.emplace();
    // One buffer for the snapshot and every journal: a load touches new memory for the largest only.
    QByteArray bytes;
    // Anything but a regular file in the snapshot's place (a FIFO would never end the read) is
    // unreadable, and kept aside unread.
    if (const auto read = RegularFile::readInto(path, bytes);
        read || read.error() != RegularFile::Failure::Missing) {
        if (!read) {
            c.snapshot = Contents::Snapshot::Unreadable;
            return c;
        }
        if (SnapshotCheck::of(bytes) == SnapshotCheck::Verdict::Fails) {
            c.snapshot = Contents::Snapshot::FailsCheck;
            return c;
        }
        QString failure;
        if (form == SnapshotFiles::Form::Content) {
            auto decoded = FileWorkspacePersistence::decodeContent(bytes);
            if (decoded)
                c.content = std::move(decoded).value();
            else
                failure = decoded.error().description;
        } else {
            auto decoded = FileWorkspacePersistence::decode(bytes);
            if (decoded)
                c.listed = std::move(decoded).value();
            else
                failure = decoded.error().description;
        }
        if (!failure.isNull()) {
            c.snapshot = Contents::Snapshot::Undecodable;
            c.decodingFailure = failure;
            return c;
        }
        c.snapshot = Contents::Snapshot::Read;
        c.snapshotBytes = bytes.size();
    }
    for (qsizetype i = 0; i < journals.size(); ++i) {
        // Each record applies as it is read: the values it replaces are freed for the next.
        const auto apply = [&c](SnapshotDelta&& delta) {
            if (!c.content)
                c.content = WorkspaceContent::from(std::exchange(c.listed, {}));
            c.content->apply(std::move(delta));
        };
        const bool read = RegularFile::readInto(journals[i].second, bytes).hasValue();
        const auto end =
            read ? WorkspaceJournal::read(bytes, apply) : WorkspaceJournal::Reading::End::Damaged;
        if (end == WorkspaceJournal::Reading::End::Damaged) {
            for (qsizetype j = i; j < journals.size(); ++j)
                c.damaged.append(journals[j].second);
            break;
        }
        c.journals.append(journals[i]);
        c.journalBytes += bytes.size();
    }
    return c;
}

} // namespace

std::shared_ptr<SnapshotFiles> SnapshotFiles::of(const QString& path) {
    static QMutex mutex;
    static QHash<QString, std::weak_ptr<SnapshotFiles>> files;
    const QString key = registryKey(path);
    QMutexLocker lock(&mutex);
    if (auto live = files.value(key).lock())
        return live;
    // Entries of files nobody holds any more go as new ones come.
    files.removeIf([](const auto& entry) { return entry.value().expired(); });
    auto made = std::make_shared<SnapshotFiles>(Key{}, path);
    files.insert(key, made);
    return made;
}

SnapshotFiles::SnapshotFiles(Key, QString path) : m_path(std::move(path)), m_write(&systemWrite) {}

SnapshotFiles::~SnapshotFiles() {
    letGoOfJournal();
}

void SnapshotFiles::letGoOfJournal() {
    if (m_journalFd >= 0)
        ::close(m_journalFd);
    m_journalFd = -1;
    m_journal = 0;
}

QString SnapshotFiles::journalPath(const QString& path, qint64 n) {
    return path + kJournalInfix + QString::number(n);
}

void SnapshotFiles::remove(const QString& path) {
    const auto files = of(path);
    QMutexLocker filesLock(&files->m_filesMutex);
    QMutexLocker appendLock(&files->m_appendMutex);
    QFile::remove(path);
    for (const auto& journal : journalsOf(path))
        QFile::remove(journal.second);
    ++files->m_generation;
    files->letGoOfJournal();
    files->m_journalBytes = 0;
    files->m_snapshotBytes = 0;
}

qint64 SnapshotFiles::lastJournal() const {
    const auto journals = journalsOf(m_path);
    return journals.isEmpty() ? 0 : journals.last().first;
}

SnapshotFiles::Loading SnapshotFiles::load(const QDateTime& now, Form form) {
    QMutexLocker filesLock(&m_filesMutex);
    QMutexLocker appendLock(&m_appendMutex);
    // Later records never follow a cut-short one in the same journal.
    letGoOfJournal();
    const auto journals = journalsOf(m_path);
    Contents c = readContents(m_path, journals, form);
    ++m_generation;
    if (c.snapshot == Contents::Snapshot::Unreadable || c.snapshot == Contents::Snapshot::FailsCheck ||
        c.snapshot == Contents::Snapshot::Undecodable) {
        // The journals apply over that snapshot only: they go aside with it.
        WorkspaceDamage damage{.kind = WorkspaceDamage::Kind::Snapshot,
                               .keptAt = {FileWorkspacePersistence::moveAside(m_path, now)}};
        for (const auto& journal : journals)
            damage.keptAt.append(FileWorkspacePersistence::moveAside(journal.second, now));
        m_journalBytes = m_snapshotBytes = 0;
        if (c.snapshot != Contents::Snapshot::Undecodable)
            return {.damage = damage};
        return {.found = PersistenceFailure{c.decodingFailure}, .damage = damage};
    }
    std::optional<WorkspaceDamage> damage;
    if (const QList<QString> damaged = c.damaged; !damaged.isEmpty()) {
        // The damaged journal goes aside, and with it the good records before its damage: the state
        // read here is written as the snapshot first, so that the next load finds it again. Failing
        // that, the state stops before the damaged journal.
        JournalLock::ForRemoval removal(pathsOf(c.journals));
        auto bytes = FileWorkspacePersistence::encode(c.state());
        if (bytes && writeSnapshotFile(m_path, *bytes)) {
            // One that another program still appends to stays, and applies again over the snapshot.
            removal.remove();
            c.journals.remove(0, removal.count());
            c.snapshotBytes = bytes->size();
            c.journalBytes = 0;
            c.snapshot = Contents::Snapshot::Read;
        } else {
            c = readContents(m_path, c.journals, form);
        }
        damage = WorkspaceDamage{.kind = WorkspaceDamage::Kind::Journal};
        for (const QString& path : damaged)
            damage->keptAt.append(FileWorkspacePersistence::moveAside(path, now));
    }
    m_snapshotBytes = c.snapshotBytes;
    m_journalBytes = c.journalBytes;
    if (c.snapshot == Contents::Snapshot::None && c.journals.isEmpty())
        return {.damage = damage};
    // Every start that edits begins a journal: short runs leave many small ones, each a file to
    // open at the next load, unless they are folded too. The fold gets lists of its own, built
    // here: sharing a store's maps with it would make the store's first edit copy them all on the
    // GUI thread.
    const bool due =
        c.journalBytes >= std::max(c.snapshotBytes, kFoldBytes) || c.journals.size() >= kFoldJournals;
    if (due && !m_foldQueued.exchange(true))
        foldLoadedLater(c.state(), c.journals, c.journalBytes);
    Loading loading{.found = true, .damage = damage};
    if (form == Form::Content)
        loading.content = c.content ? std::move(*c.content) : WorkspaceContent::from(c.listed);
    else
        loading.snapshot = c.state();
    return loading;
}

void SnapshotFiles::foldLoadedLater(WorkspaceSnapshot state, QList<std::pair<qint64, QString>> journals,
                                    qint64 journalBytes) {
    // The state is decoded already: writing it costs a fraction of what a fold that reads every
    // journal again does, so that a process stopped soon after each start still gets it done.
    m_background =
        QtConcurrent::run([self = shared_from_this(), generation = m_generation, state = std::move(state),
                           journals = std::move(journals), journalBytes] {
            const auto done = qScopeGuard([&] { self->m_foldQueued = false; });
            auto bytes = FileWorkspacePersistence::encode(state);
            if (!bytes)
                return;
            QMutexLocker filesLock(&self->m_filesMutex);
            // A save, a fold or a load since then made this state old.
            if (self->m_generation != generation)
                return;
            // Those another program still appends to stay, and apply again over the snapshot.
            JournalLock::ForRemoval removal(pathsOf(journals));
            if (removal.count() == 0 || !writeSnapshotFile(self->m_path, *bytes))
                return;
            ++self->m_generation;
            removal.remove();
            QMutexLocker appendLock(&self->m_appendMutex);
            self->m_snapshotBytes = bytes->size();
            self->m_journalBytes = std::max<qint64>(0, self->m_journalBytes - journalBytes);
            self->m_nextFoldAt = 0;
        });
}

void SnapshotFiles::waitForBackgroundWork() {
    QFuture<void> background;
    {
        QMutexLocker appendLock(&m_appendMutex);
        background = m_background;
    }
    background.waitForFinished();
}

Result<Done, PersistenceFailure> SnapshotFiles::writeSnapshot(const QByteArray& bytes) {
    QMutexLocker filesLock(&m_filesMutex);
    QMutexLocker appendLock(&m_appendMutex);
    letGoOfJournal();
    // Those another program still appends to stay, and apply again over the snapshot.
    JournalLock::ForRemoval removal(pathsOf(journalsOf(m_path)));
    auto written = writeSnapshotFile(m_path, bytes);
    if (!written)
        return written;
    ++m_generation;
    removal.remove();
    m_journalBytes = 0;
    m_snapshotBytes = bytes.size();
    return Done{};
}

void SnapshotFiles::setFileWrite(FileWrite write) {
    QMutexLocker appendLock(&m_appendMutex);
    m_write = write ? std::move(write) : FileWrite(&systemWrite);
}

qint64 SnapshotFiles::systemWrite(int fd, const char* data, qint64 size) {
    return ::write(fd, data, size_t(size));
}

Result<Done, PersistenceFailure> SnapshotFiles::append(const QByteArray& record) {
    return append(QList<QByteArray>{record});
}

Result<Done, PersistenceFailure> SnapshotFiles::append(const QList<QByteArray>& record) {
    return appendLine([&record](JournalAppend& out) {
        for (const QByteArray& piece : record)
            if (const int error = out.append(piece))
                return error;
        return 0;
    });
}

void SnapshotFiles::setStreamedRecordBytes(qsizetype bytes) {
    QMutexLocker appendLock(&m_appendMutex);
    m_streamedRecordBytes = bytes;
}

Result<Done, PersistenceFailure> SnapshotFiles::append(const SnapshotDelta& delta) {
    qsizetype streamFrom = 0;
    {
        QMutexLocker appendLock(&m_appendMutex);
        streamFrom = m_streamedRecordBytes;
    }
    if (WorkspaceJournal::sizeHint(delta) < streamFrom) {
        auto record = WorkspaceJournal::encodeRecordPieces(delta);
        if (!record)
            return record.error();
        return append(*record);
    }
    std::optional<PersistenceFailure> encoding;
    auto appended = appendLine([&delta, &encoding](JournalAppend& out) {
        const qint64 start = out.end();
        if (const int error = out.append(QByteArrayView(WorkspaceJournal::kPendingChecksumField)))
            return error;
        int error = 0;
        auto crc = WorkspaceJournal::streamRecordJson(delta, [&out, &error](QByteArrayView piece) {
            error = out.append(piece);
            return error == 0;
        });
        if (error != 0)
            return error;
        if (!crc) {
            encoding = crc.error();
            return EINVAL;
        }
        // The checksum, then the line feed: until both are in place the line is no record.
        if (const int error = out.overwrite(start, WorkspaceJournal::checksumField(*crc)))
            return error;
        return out.append(QByteArrayView("\n"));
    });
    if (!appended && encoding)
        return *encoding;
    return appended;
}

Result<Done, PersistenceFailure>
SnapshotFiles::appendLine(const std::function<int(JournalAppend&)>& writeLine) {
    QMutexLocker appendLock(&m_appendMutex);
    // The system's reason, never the "Unknown error" a short write leaves in QFile.
    const auto failure = [](const QString& path, int error) {
        return PersistenceFailure{QStringLiteral("cannot write %1: %2").arg(path, qt_error_string(error))};
    };
    if (m_journalFd < 0) {
        // A journal of its own, held while appends go to it. A name another writer took (another
        // program on the same folder) passes to the next.
        constexpr int kMostTaken = 64;
        qint64 n = lastJournal();
        int error = 0;
        for (int taken = 0; m_journalFd < 0; ++taken) {
            const QString path = journalPath(m_path, ++n);
            m_journalFd = JournalLock::createHeld(path, error);
            if (m_journalFd < 0 && (error != EEXIST || !QFileInfo(path).isFile() || taken == kMostTaken))
                return failure(path, error);
        }
        m_journal = n;
    }
    const QString path = journalPath(m_path, m_journal);
    const int fd = m_journalFd;
    const off_t before = ::lseek(fd, 0, SEEK_END);
    if (before < 0) {
        const int error = errno;
        letGoOfJournal();
        return failure(path, error);
    }
    JournalAppend out(fd, before, m_write);
    int error = before == 0 ? out.append(QByteArrayView(WorkspaceJournal::kHeader)) : 0;
    if (error == 0)
        error = writeLine(out);
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    if (error != 0) {
        // The journal goes back to what it held, so that the store's next try (which carries this
        // record's keys again) goes on in the same file: failures leave no files behind. A journal
        // this append created goes. When that cannot be done the cut-short record stays the tail
        // of its journal and later records go to a new one.
        if (before == 0) {
            QFile::remove(path);
            letGoOfJournal();
        } else if (::ftruncate(fd, before) != 0 || ::fdatasync(fd) != 0) {
            letGoOfJournal();
        }
        return failure(path, error);
    }
    m_journalBytes += out.end() - before;
    return Done{};
}

void SnapshotFiles::foldLaterIfDue() {
    {
        QMutexLocker appendLock(&m_appendMutex);
        if (m_journalBytes < std::max({m_snapshotBytes, kFoldBytes, m_nextFoldAt}))
            return;
    }
    if (m_foldQueued.exchange(true))
        return;
    QMutexLocker appendLock(&m_appendMutex);
    m_background = QtConcurrent::run([self = shared_from_this()] {
        self->fold();
        self->m_foldQueued = false;
    });
}

bool SnapshotFiles::fold() {
    QMutexLocker filesLock(&m_filesMutex);
    qint64 last = 0;
    qint64 folded = 0;
    {
        QMutexLocker appendLock(&m_appendMutex);
        last = m_journal != 0 ? m_journal : lastJournal();
        // Records from now on go to a journal after the last one folded.
        letGoOfJournal();
        folded = m_journalBytes;
    }
    if (last == 0)
        return true;
    auto journals = journalsOf(m_path);
    journals.removeIf([last](const auto& journal) { return journal.first > last; });
    // Only the journals before the first one another program still appends to: the rest stay, in
    // their order after the snapshot.
    JournalLock::ForRemoval removal(pathsOf(journals));
    journals.resize(removal.count());
    const auto giveUp = [&] {
        // Not again before the journals grew as much once more.
        QMutexLocker appendLock(&m_appendMutex);
        m_nextFoldAt = m_journalBytes + std::max(m_snapshotBytes, kFoldBytes);
        return false;
    };
    if (journals.isEmpty())
        return giveUp();
    const Contents c = readContents(m_path, journals, Form::Content);
    // What a load would rename aside is left for it to find.
    if (c.snapshot != Contents::Snapshot::Read && c.snapshot != Contents::Snapshot::None)
        return giveUp();
    if (!c.damaged.isEmpty())
        return giveUp();
    auto bytes = FileWorkspacePersistence::encode(c.state());
    if (!bytes || !writeSnapshotFile(m_path, *bytes))
        return giveUp();
    ++m_generation;
    removal.remove();
    QMutexLocker appendLock(&m_appendMutex);
    m_snapshotBytes = bytes->size();
    m_journalBytes = std::max<qint64>(0, m_journalBytes - folded);
    m_nextFoldAt = 0;
    return true;
}
