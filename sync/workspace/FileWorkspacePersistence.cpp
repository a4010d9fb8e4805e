#include "FileWorkspacePersistence.h"

#include "WorkspaceJson.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtConcurrent>

namespace {

QByteArray compact(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Result<Done, PersistenceFailure> writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return PersistenceFailure{QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
    if (file.write(bytes) != bytes.size() || !file.commit())
        return PersistenceFailure{QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
    return Done{};
}

// Keeps a file that cannot be used out of the way of the next save; never overwrites an earlier
// one kept in the same second.
void moveAside(const QString& path, const QDateTime& now) {
    const QString base = FileWorkspacePersistence::asideName(path, now);
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + u'-' + QString::number(n);
    QFile::rename(path, target);
}

using Loaded = Result<std::optional<WorkspaceSnapshot>, PersistenceFailure>;

Loaded loadFile(const QString& path, const QDateTime& now) {
    QFile file(path);
    if (!file.exists())
        return std::optional<WorkspaceSnapshot>();
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(path, now);
        return std::optional<WorkspaceSnapshot>();
    }
    const QByteArray bytes = file.readAll();
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed) {
        moveAside(path, now);
        return std::optional<WorkspaceSnapshot>();
    }
    auto snapshot = FileWorkspacePersistence::decode(bytes);
    if (!snapshot) {
        moveAside(path, now);
        return PersistenceFailure{snapshot.error().description};
    }
    return std::optional<WorkspaceSnapshot>(std::move(snapshot).value());
}

} // namespace

FileWorkspacePersistence::FileWorkspacePersistence(QString path, std::shared_ptr<Clock> clock)
    : m_path(std::move(path)), m_clock(std::move(clock)) {}

QString FileWorkspacePersistence::asideName(const QString& path, const QDateTime& now) {
    return path + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

Result<QByteArray, PersistenceFailure> FileWorkspacePersistence::encode(const WorkspaceSnapshot& snapshot) {
    const QJsonObject json = toJson(snapshot);
    if (auto where = findNonFiniteNumber(json))
        return PersistenceFailure{QStringLiteral("cannot encode a non-finite number at %1").arg(*where)};
    // Written member by member to keep the documented order; QJsonObject would sort the keys.
    QByteArray out;
    out += "{\"objects\":" + compact(json.value(u"objects").toArray());
    out += ",\"links\":" + compact(json.value(u"links").toArray());
    out += ",\"tombstones\":" + compact(json.value(u"tombstones").toObject());
    out += ",\"outbox\":" + compact(json.value(u"outbox").toArray());
    out += ",\"cursor\":" + QByteArray::number(snapshot.cursor) + '}';
    return out;
}

Result<WorkspaceSnapshot, DecodingFailure> FileWorkspacePersistence::decode(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return DecodingFailure{QStringLiteral("not JSON: ") + error.errorString()};
    if (!document.isObject())
        return DecodingFailure{QStringLiteral("expected an object at the top level")};
    return decodeWorkspaceSnapshot(document.object());
}

// save() and load() are plain functions that hand a future to this coroutine: GCC 12 miscompiles a
// lambda that moves a coroutine's own parameter into its capture.
namespace {
template <typename T> QCoro::Task<T> awaitFuture(QFuture<T> future) {
    co_return co_await future;
}
} // namespace

QCoro::Task<Result<Done, PersistenceFailure>> FileWorkspacePersistence::save(WorkspaceSnapshot snapshot) {
    return awaitFuture(QtConcurrent::run(
        [path = m_path, snapshot = std::move(snapshot)]() -> Result<Done, PersistenceFailure> {
            auto bytes = encode(snapshot);
            if (!bytes)
                return bytes.error();
            return writeAtomically(path, *bytes);
        }));
}

QCoro::Task<Result<std::optional<WorkspaceSnapshot>, PersistenceFailure>> FileWorkspacePersistence::load() {
    return awaitFuture(
        QtConcurrent::run([path = m_path, now = m_clock->now()] { return loadFile(path, now); }));
}
