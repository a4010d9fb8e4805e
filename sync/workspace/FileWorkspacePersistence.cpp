/*
 * Reads and writes one path's snapshot and journals. Encoding and decoding try the direct JSON
 * writer and reader first and fall back to QJsonDocument when these decline. Each file operation
 * runs on the thread pool against the SnapshotFiles shared for that path and is awaited as a
 * coroutine. A load stores the damage it reports, which damageFound() returns until the next load;
 * an append may lead to a later fold.
 */
#include "sync/workspace/FileWorkspacePersistence.h"

#include "sync/workspace/JsonTextBoms.h"
#include "sync/workspace/MergeRecord.h"
#include "sync/workspace/SnapshotFiles.h"
#include "sync/workspace/WorkspaceJournal.h"
#include "sync/workspace/WorkspaceJson.h"
#include "sync/workspace/WorkspaceJsonReader.h"
#include "sync/workspace/WorkspaceJsonWriter.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtConcurrent>

namespace {

QByteArray compact(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// m_files is built from m_path, so m_path must stay declared before m_files.
FileWorkspacePersistence::FileWorkspacePersistence(QString path, std::shared_ptr<Clock> clock)
    : m_path(std::move(path)), m_clock(std::move(clock)), m_files(SnapshotFiles::of(m_path)) {}

QString FileWorkspacePersistence::asideName(const QString& path, const QDateTime& now) {
    // The time is converted to UTC so the name does not depend on the local time zone; its finest
    // unit is the second.
    return path + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

QString FileWorkspacePersistence::moveAside(const QString& path, const QDateTime& now) {
    const QString base = asideName(path, now);
    QString target = base;
    // Numbers from 2 upward until a name is free: with the base and base-2 both taken, the file
    // goes to base-3.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + u'-' + QString::number(n);
    // When the rename fails, the file stays where it was and its own path is returned.
    return QFile::rename(path, target) ? target : path;
}

void FileWorkspacePersistence::removeFiles(const QString& path) {
    SnapshotFiles::remove(path);
    QFile::remove(MergeRecord::pathFor(path));
    // Older versions' records of shared texts.
    QFile::remove(path + QStringLiteral(".lineage"));
    // This is the name AgreedTexts::pathFor gives, so the stored texts are removed with the
    // workspace.
    QFile::remove(path + QStringLiteral(".agreed"));
}

bool FileWorkspacePersistence::isJournalOf(const QString& fileName, const QString& snapshotName) {
    // The name of journal 0, less its last character, is the prefix that journal names share. A
    // name matches only when one or more digits follow it and nothing else does, so the prefix
    // alone is refused.
    const QString prefix = SnapshotFiles::journalPath(snapshotName, 0).chopped(1);
    if (!fileName.startsWith(prefix) || fileName.size() == prefix.size())
        return false;
    for (QChar c : QStringView(fileName).sliced(prefix.size()))
        if (!c.isDigit())
            return false;
    return true;
}

Result<QByteArray, PersistenceFailure> FileWorkspacePersistence::encode(const WorkspaceSnapshot& snapshot) {
    if (auto bytes = WorkspaceJsonWriter::snapshot(snapshot))
        return std::move(*bytes);
    // A value JSON cannot hold: the general encoder says where.
    return encodeThroughJsonObjects(snapshot);
}

Result<QByteArray, PersistenceFailure>
FileWorkspacePersistence::encodeThroughJsonObjects(const WorkspaceSnapshot& snapshot) {
    const QJsonObject json = toJson(snapshot);
    // JSON has no form for NaN or infinity, so these are refused before anything is written, with
    // the place findNonFiniteNumber reports.
    if (auto where = findNonFiniteNumber(json))
        return PersistenceFailure{QStringLiteral("cannot encode a non-finite number at %1").arg(*where)};
    // Written member by member to keep the documented order; QJsonObject would sort the keys.
    QByteArray out;
    out += "{\"objects\":" + compact(json.value(u"objects").toArray());
    out += ",\"links\":" + compact(json.value(u"links").toArray());
    out += ",\"tombstones\":" + compact(json.value(u"tombstones").toObject());
    out += ",\"outbox\":" + compact(json.value(u"outbox").toArray());
    // The cursor is written from the snapshot's own integer rather than read back from the JSON
    // object, and it closes the object.
    out += ",\"cursor\":" + QByteArray::number(snapshot.cursor) + '}';
    return out;
}

namespace {
// The general reader: decides what the direct reader declines (damage, or a form only
// QJsonDocument takes), with the reason when it refuses.
Result<WorkspaceSnapshot, DecodingFailure> decodeGenerally(const QByteArray& bytes) {
    QJsonParseError error;
    // A parse error becomes a failure that carries the parser's reason.
    const QJsonDocument document = QJsonDocument::fromJson(JsonTextBoms::escaped(bytes), &error);
    if (error.error != QJsonParseError::NoError)
        return DecodingFailure{QStringLiteral("not JSON: ") + error.errorString()};
    if (!document.isObject())
        return DecodingFailure{QStringLiteral("expected an object at the top level")};
    return decodeWorkspaceSnapshot(document.object());
}
} // namespace

Result<WorkspaceSnapshot, DecodingFailure> FileWorkspacePersistence::decode(const QByteArray& bytes) {
    if (auto read = WorkspaceJsonReader::snapshot(bytes))
        return std::move(*read);
    return decodeGenerally(bytes);
}

Result<WorkspaceContent, DecodingFailure> FileWorkspacePersistence::decodeContent(const QByteArray& bytes) {
    if (auto read = WorkspaceJsonReader::content(bytes))
        return std::move(*read);
    // The fallback decodes a whole snapshot and then converts it; its decoding failure is passed
    // on unchanged.
    auto decoded = decodeGenerally(bytes);
    if (!decoded)
        return decoded.error();
    return WorkspaceContent::from(*decoded);
}

// The members below are plain functions that hand a future to this coroutine: GCC 12 miscompiles
// a lambda that moves a coroutine's own parameter into its capture.
namespace {
// The future is taken by value, so it lives in the coroutine frame across the suspension.
template <typename T> QCoro::Task<T> awaitFuture(QFuture<T> future) {
    co_return co_await future;
}
} // namespace

QCoro::Task<Result<Done, PersistenceFailure>> FileWorkspacePersistence::save(WorkspaceSnapshot snapshot) {
    // The lambda owns a copy of the shared SnapshotFiles pointer and the moved snapshot, so the
    // pool work does not rely on this object. An encoding failure returns before any file is
    // touched.
    return awaitFuture(QtConcurrent::run(
        [files = m_files, snapshot = std::move(snapshot)]() -> Result<Done, PersistenceFailure> {
            auto bytes = encode(snapshot);
            if (!bytes)
                return bytes.error();
            return files->writeSnapshot(*bytes);
        }));
}

namespace {
// In a box that is moved out of: a future keeps its result until the watcher that waited for it is
// deleted later, and a copy of what was loaded would share its maps with that result, so that the
// first edit would copy every object.
using LoadingBox = std::shared_ptr<SnapshotFiles::Loading>;
QFuture<LoadingBox> loadOnPool(std::shared_ptr<SnapshotFiles> files, QDateTime now,
                               SnapshotFiles::Form form) {
    return QtConcurrent::run([files = std::move(files), now, form] {
        return std::make_shared<SnapshotFiles::Loading>(files->load(now, form));
    });
}
} // namespace

QCoro::Task<Result<std::optional<WorkspaceSnapshot>, PersistenceFailure>> FileWorkspacePersistence::load() {
    // The clock is read on the calling thread before the work is handed to the pool.
    const QFuture<LoadingBox> future = loadOnPool(m_files, m_clock->now(), SnapshotFiles::Form::Listed);
    const LoadingBox box = co_await future;
    SnapshotFiles::Loading loading = std::move(*box);
    // The damage is stored before the result is checked, so damageFound() describes this load even
    // when it failed or found no files.
    m_damage = std::move(loading.damage);
    // There are three outcomes: a failure is passed on, found false gives an empty optional
    // because there are no files, and otherwise the snapshot is moved out.
    if (!loading.found)
        co_return loading.found.error();
    if (!*loading.found)
        co_return std::optional<WorkspaceSnapshot>();
    co_return std::optional(std::move(loading.snapshot));
}

QCoro::Task<Result<std::optional<WorkspaceContent>, PersistenceFailure>>
FileWorkspacePersistence::loadContent() {
    // This is load() with the content form; it returns the Loading's content member.
    const QFuture<LoadingBox> future = loadOnPool(m_files, m_clock->now(), SnapshotFiles::Form::Content);
    const LoadingBox box = co_await future;
    SnapshotFiles::Loading loading = std::move(*box);
    m_damage = std::move(loading.damage);
    if (!loading.found)
        co_return loading.found.error();
    if (!*loading.found)
        co_return std::optional<WorkspaceContent>();
    co_return std::optional(std::move(loading.content));
}

QCoro::Task<Result<Done, PersistenceFailure>> FileWorkspacePersistence::append(SnapshotDelta delta) {
    return awaitFuture(
        QtConcurrent::run([files = m_files, delta = std::move(delta)]() -> Result<Done, PersistenceFailure> {
            // A fold is considered only after a successful append; a failed append is returned
            // without one.
            auto appended = files->append(delta);
            if (appended)
                files->foldLaterIfDue();
            return appended;
        }));
}

QCoro::Task<bool> FileWorkspacePersistence::fold() {
    return awaitFuture(QtConcurrent::run([files = m_files] { return files->fold(); }));
}
