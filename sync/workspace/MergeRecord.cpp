/*
 * Keeps, per object, the texts used to merge free text that arrives without its facts, in memory
 * on the GUI thread, and loads and saves them as one checksummed JSON file whose reading and
 * writing run on the thread pool. load() reads the file once, and entries learnt while it was read
 * win over the file's. Each mutator sets m_changed, and save() then writes a copy of the whole
 * record, repeating while edits arrive during a write. encode() and decode() are each other's
 * inverse, and decode() refuses the whole file if any field is malformed.
 */
#include "sync/workspace/MergeRecord.h"

#include "core/RegularFile.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/SnapshotCheck.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtConcurrent>

namespace {

// What readFile hands back; a default Read (missing file, another device's or workspace's record)
// knows nothing and carries generation 0.
struct Read {
    MergeRecord::Entities entities;
    std::optional<QString> keptAt; // the file was unreadable and is kept here now
    quint64 generation = 0;        // none: the file held none
};

// Runs on the pool thread, so it touches only its arguments and never the record.
Read readFile(const QString& path, quint64 device, const QString& workspace) {
    // Only a regular file of ours is read: a pipe in its place would never end, a link is not ours.
    const auto bytes = RegularFile::read(path, MergeRecord::kMostFileBytes, RegularFile::Links::Refuse);
    // A missing file is no damage: nothing is moved aside or reported.
    if (!bytes && bytes.error() == RegularFile::Failure::Missing)
        return {};
    // Every other read failure (a link, not a regular file, past kMostFileBytes) goes to the
    // move-aside below, as a failed decode does.
    auto decoded = bytes ? MergeRecord::decode(*bytes) : std::nullopt;
    if (decoded)
        // Another device's or workspace's record, copied here, says nothing of this one.
        return decoded->device == device && decoded->workspace == workspace
                   ? Read{.entities = std::move(decoded->entities), .generation = decoded->generation}
                   : Read{};
    // A returned path equal to `path` gives no keptAt, so no damage is reported for it.
    const QString kept = FileWorkspacePersistence::moveAside(path, QDateTime::currentDateTimeUtc());
    return {{}, kept != path ? std::optional(kept) : std::nullopt};
}

// A missing text is JSON null; the body is base64 because it holds arbitrary bytes, and the table
// is written one byte per Latin-1 character, read back by toLatin1().
QJsonValue textJson(const std::optional<MergeRecord::Text>& text) {
    if (!text)
        return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("body"), QString::fromLatin1(text->body.toBase64())},
                       {QStringLiteral("table"), QString::fromLatin1(text->table)}};
}

// Outer empty: malformed, so the file is refused; inner empty: JSON null, no text. For example
// null gives optional(nullopt), and {"body":"QQ==","table":""} gives Text{"A", ""}.
std::optional<std::optional<MergeRecord::Text>> textOf(const QJsonValue& value) {
    if (value.isNull())
        return std::optional<MergeRecord::Text>();
    const QJsonValue body = value[QLatin1String("body")], table = value[QLatin1String("table")];
    if (!value.isObject() || !body.isString() || !table.isString())
        return std::nullopt;
    const auto bytes =
        QByteArray::fromBase64Encoding(body.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    return std::optional(MergeRecord::Text{*bytes, table.toString().toLatin1()});
}

// An object's version, written as a decimal string (a JSON number loses precision past 2^53).
std::optional<qint64> versionOf(const QJsonValue& value) {
    // A non-string reads as an empty string and fails; "0" and negatives are refused, so any
    // version read is positive.
    bool ok = false;
    const qint64 version = value.toString().toLongLong(&ok);
    return ok && version > 0 ? std::optional(version) : std::nullopt;
}

} // namespace

// The low bit set keeps the generation nonzero, since 0 means "none" in Read, Decoded and
// encode().
MergeRecord::MergeRecord(QString path, quint64 device, QString workspace)
    : m_path(std::move(path)), m_device(device), m_workspace(std::move(workspace)),
      m_generation(QRandomGenerator::system()->generate64() | 1) {}

// The first call reads; later ones wait while m_reading holds, and return at once once it is done.
QCoro::Task<> MergeRecord::load() {
    if (m_loaded) {
        // Another caller reads the file: what this one goes on to learn would take the place of what
        // the file holds of the same object.
        struct Waiting {
            MergeRecord* record;
            bool await_ready() const noexcept { return !record->m_reading; }
            // Resumed by the first load's scope guard when its read ends.
            void await_suspend(std::coroutine_handle<> handle) { record->m_readers.push_back(handle); }
            void await_resume() const noexcept {}
        };
        co_await Waiting{this};
        co_return;
    }
    m_loaded = true;
    // Memory only: m_reading is never set, so later callers return at once.
    if (m_path.isEmpty())
        co_return;
    m_reading = true;
    // Runs whenever this frame ends, so waiting callers are resumed however the read finishes; the
    // list is emptied before they run.
    const auto done = qScopeGuard([this] {
        m_reading = false;
        for (const std::coroutine_handle<> reader : std::exchange(m_readers, {}))
            reader.resume();
    });
    // Copies, so the pool lambda reads no member while the GUI thread goes on changing them.
    const QString path = m_path, workspace = m_workspace;
    const quint64 device = m_device;
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QFuture<Read> reading =
        QtConcurrent::run([path, device, workspace] { return readFile(path, device, workspace); });
    Read got = co_await reading;
    // Held until takeDamage() hands it out once.
    if (got.keptAt)
        m_damage = WorkspaceDamage{.kind = WorkspaceDamage::Kind::MergeRecord, .keptAt = {*got.keptAt}};
    // The file's own generation; an earlier build's file takes this one's, written with the next save.
    if (got.generation)
        m_generation = got.generation;
    else if (!got.entities.isEmpty())
        m_changed = true;
    // What was learnt while the file was read is newer.
    for (auto it = got.entities.begin(); it != got.entities.end(); ++it)
        if (!m_entities.contains(it.key()))
            m_entities.insert(it.key(), std::move(it.value()));
}

// The pointer stays valid only until m_entities next changes.
const MergeRecord::Entity* MergeRecord::find(const QUuid& id) const {
    const auto it = m_entities.constFind(id);
    return it == m_entities.constEnd() ? nullptr : &*it;
}

// A new id always counts as a change, since its empty `server` never equals `text`.
void MergeRecord::setServer(const QUuid& id, Text text, qint64 version, QList<Logged> earlier) {
    Entity& entity = m_entities[id];
    // `earlier` is oldest first, so the oldest go: six given keep the last four.
    if (earlier.size() > kMostEarlier)
        earlier.remove(0, earlier.size() - kMostEarlier);
    // An unchanged entity causes no write.
    if (entity.server == text && entity.serverVersion == version && entity.earlier == earlier)
        return;
    entity.server = std::move(text);
    entity.serverVersion = version;
    entity.earlier = std::move(earlier);
    m_changed = true;
}

// Only a positive version where the record knows no server text and no earlier one of the object;
// it then replaces `earlier` with that single held text.
void MergeRecord::keepHeld(const QUuid& id, Text text, qint64 version) {
    if (const Entity* known = find(id);
        version <= 0 || (known && (known->server || !known->earlier.isEmpty())))
        return;
    m_entities[id].earlier = {{std::move(text), version, true}};
    m_changed = true;
}

// The same text with the same version moves to the end as the newest; with another version it is a
// separate entry. Past kMostSent the oldest go: A1 B2 C3 D4 plus E5 drops A1.
void MergeRecord::addSent(const QUuid& id, Text text, qint64 version) {
    QList<Logged>& sent = m_entities[id].sent;
    Logged logged{std::move(text), version};
    sent.removeAll(logged);
    sent.append(std::move(logged));
    while (sent.size() > kMostSent)
        sent.removeFirst();
    m_changed = true;
}

// Matched by text and version; an unknown id or entry changes nothing.
void MergeRecord::sentCameBack(const QUuid& id, const Logged& sent) {
    const auto entity = m_entities.find(id);
    if (entity == m_entities.end())
        return;
    const qsizetype at = entity->sent.indexOf(sent);
    if (at < 0)
        return;
    // Drops the match and every older entry: with A, B, C sent, B coming back leaves C.
    entity->sent.remove(0, at + 1);
    m_changed = true;
}

void MergeRecord::setDeleted(const QUuid& id, Text text, QDateTime at) {
    Entity& entity = m_entities[id];
    entity.deleted = std::move(text);
    entity.deletedAt = std::move(at);
    m_changed = true;
}

// Nothing to write when no deletion is held.
void MergeRecord::clearDeleted(const QUuid& id) {
    const auto it = m_entities.find(id);
    if (it == m_entities.end() || !it->deleted)
        return;
    it->deleted.reset();
    it->deletedAt = {};
    m_changed = true;
}

void MergeRecord::forget(const QUuid& id) {
    if (m_entities.remove(id))
        m_changed = true;
}

// A call made while a write runs returns at once; the running loop sees its m_changed and writes
// again.
QCoro::Task<> MergeRecord::save() {
    // One write at a time, the newest last: a save asked while one is under way is made by it.
    if (m_writing || !m_changed || m_path.isEmpty())
        co_return;
    m_writing = true;
    while (m_changed) {
        m_changed = false;
        const QString path = m_path, workspace = m_workspace;
        const quint64 device = m_device;
        // A copy, so edits made during the write neither race with the pool nor are lost: they set
        // m_changed for the next pass.
        const Entities entities = m_entities;
        const quint64 generation = m_generation;
        QFuture<bool> writing = QtConcurrent::run([path, device, workspace, entities, generation] {
            QByteArray bytes = encode(device, workspace, entities, generation);
            // First fallback keeps only the server's last texts, their versions and deletion
            // times.
            if (bytes.size() > kMostFileBytes) {
                // Within the bound a reader takes: past it, only what the server held is kept.
                Entities fewer = entities;
                for (Entity& e : fewer) {
                    e.sent.clear();
                    e.earlier.clear();
                    e.deleted.reset();
                }
                bytes = encode(device, workspace, fewer, generation);
            }
            // Nothing kept: read back, it is a record lost.
            if (bytes.size() > kMostFileBytes)
                bytes = encode(device, workspace, {});
            QSaveFile file(path);
            // QSaveFile writes a temporary file and replaces the old one only on commit, so a
            // failed write leaves the previous file whole.
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        });
        // A failed write is written again with the next save; until then the record stays in memory.
        if (!co_await writing) {
            // Left set so the next save() tries again.
            m_changed = true;
            break;
        }
    }
    m_writing = false;
}

// Versions go out as decimal strings, device and generation as hex; the compact JSON's final byte
// is chopped and SnapshotCheck::ending(json) appended, which decode() checks first.
QByteArray MergeRecord::encode(quint64 device, const QString& workspace, const Entities& entities,
                               quint64 generation) {
    QJsonObject objects;
    for (auto it = entities.constBegin(); it != entities.constEnd(); ++it) {
        QJsonArray sent;
        for (const Logged& l : it->sent) {
            QJsonObject text = textJson(l.text).toObject();
            // Written only when known, so that a record without it reads as before.
            if (l.version > 0)
                text.insert(QStringLiteral("version"), QString::number(l.version));
            sent.append(text);
        }
        QJsonObject object{{QStringLiteral("server"), textJson(it->server)},
                           {QStringLiteral("sent"), sent},
                           {QStringLiteral("deleted"), textJson(it->deleted)},
                           {QStringLiteral("deletedAt"), it->deletedAt.isValid()
                                                             ? QJsonValue(it->deletedAt.toMSecsSinceEpoch())
                                                             : QJsonValue::Null}};
        // Written only when known, so that a record without them reads as before.
        if (it->serverVersion > 0)
            object.insert(QStringLiteral("serverVersion"), QString::number(it->serverVersion));
        if (!it->earlier.isEmpty()) {
            QJsonArray earlier;
            for (const Logged& l : it->earlier) {
                QJsonObject logged = textJson(l.text).toObject();
                logged.insert(QStringLiteral("version"), QString::number(l.version));
                if (l.held)
                    logged.insert(QStringLiteral("held"), true);
                earlier.append(logged);
            }
            object.insert(QStringLiteral("earlier"), earlier);
        }
        // Without braces; decode() reads it back with QUuid::fromString.
        objects.insert(it.key().toString(QUuid::WithoutBraces), object);
    }
    QJsonObject root{{QStringLiteral("device"), QString::number(device, 16)},
                     {QStringLiteral("workspace"), workspace},
                     {QStringLiteral("objects"), objects}};
    if (generation)
        root.insert(QStringLiteral("generation"), QString::number(generation, 16));
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    return json.chopped(1) + SnapshotCheck::ending(json);
}

// All or nothing: a single bad field in any object refuses the whole file.
std::optional<MergeRecord::Decoded> MergeRecord::decode(const QByteArray& bytes) {
    if (SnapshotCheck::of(bytes) != SnapshotCheck::Verdict::Holds)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonValue objects = document.object().value(QLatin1String("objects"));
    const QJsonValue device = document.object().value(QLatin1String("device"));
    const QJsonValue workspace = document.object().value(QLatin1String("workspace"));
    // A parse error yields an empty document whose members read as undefined, so checking the
    // error alongside them is enough.
    if (error.error != QJsonParseError::NoError || !objects.isObject() || !device.isString() ||
        !workspace.isString())
        return std::nullopt;
    Decoded out;
    bool ok = false;
    out.device = device.toString().toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    out.workspace = workspace.toString();
    if (const QJsonValue generation = document.object().value(QLatin1String("generation"));
        !generation.isUndefined()) {
        // When present it must be a nonzero hex string; absent leaves 0, an earlier build's
        // record.
        out.generation = generation.toString().toULongLong(&ok, 16);
        if (!ok || out.generation == 0)
            return std::nullopt;
    }
    const QJsonObject root = objects.toObject();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        const QUuid id = QUuid::fromString(it.key());
        const QJsonValue value = it.value();
        const auto server = textOf(value[QLatin1String("server")]);
        const auto deleted = textOf(value[QLatin1String("deleted")]);
        const QJsonValue sent = value[QLatin1String("sent")];
        const QJsonValue deletedAt = value[QLatin1String("deletedAt")];
        // More sent texts than save() ever writes is refused as not this kind of file.
        if (id.isNull() || !server || !deleted || !sent.isArray() || sent.toArray().size() > kMostSent ||
            !(deletedAt.isNull() || deletedAt.isDouble()))
            return std::nullopt;
        Entity entity{.server = *server, .deleted = *deleted};
        if (deletedAt.isDouble())
            entity.deletedAt = QDateTime::fromMSecsSinceEpoch(qint64(deletedAt.toDouble()), Qt::UTC);
        for (const QJsonValue& t : sent.toArray()) {
            const auto text = textOf(t);
            const QJsonValue version = t[QLatin1String("version")];
            // A sent entry must be a text, not null; an absent version reads as 0, a present one
            // must be a positive decimal string.
            if (!text || !*text || !(version.isUndefined() || versionOf(version)))
                return std::nullopt;
            entity.sent.append({**text, version.isUndefined() ? 0 : *versionOf(version)});
        }
        const QJsonValue serverVersion = value[QLatin1String("serverVersion")];
        const QJsonValue earlier = value[QLatin1String("earlier")];
        // Both are optional; `earlier`, when present, must be an array of at most kMostEarlier.
        if (!(serverVersion.isUndefined() || versionOf(serverVersion)) ||
            !(earlier.isUndefined() || (earlier.isArray() && earlier.toArray().size() <= kMostEarlier)))
            return std::nullopt;
        entity.serverVersion = serverVersion.isUndefined() ? 0 : *versionOf(serverVersion);
        // An absent `earlier` gives an empty array, so the loop does not run.
        for (const QJsonValue& l : earlier.toArray()) {
            const auto text = textOf(l);
            const auto version = versionOf(l[QLatin1String("version")]);
            if (!text || !*text || !version)
                return std::nullopt;
            // An absent `held` reads as false.
            entity.earlier.append({**text, *version, l[QLatin1String("held")].toBool()});
        }
        out.entities.insert(id, std::move(entity));
    }
    return out;
}
