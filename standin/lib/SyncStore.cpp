/*
 * Keeps sync state per owner and space: a change log numbered by seq, the latest payload of each
 * entity, and tombstones for deleted entity ids. exchange applies incoming changes in pages, each
 * in its own transaction, logs each accepted change with the next seq, then reads the log after
 * the client's cursor to return what it has not seen. apply settles each change against stored
 * entity times and tombstones, newest time winning. The remaining methods read or delete this
 * state; entity, tombstone and lastSeq uppercase the ids they are given, while deleteSpace and
 * deleteOwner use them as given.
 */
#include "SyncStore.h"

#include "StandinDatabase.h"

#include <QJsonDocument>
#include <QSet>

namespace standin {

namespace {
// Changes and payloads are kept as compact JSON text.
QString compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
} // namespace

SyncStore::SyncStore(StandinDatabase& db, int pageChanges) : m_db(db), m_pageChanges(pageChanges) {
    // A tombstone is keyed by entity id alone, not by type, so one delete covers that id for every
    // type.
    m_db.executeScript(R"(
        CREATE TABLE IF NOT EXISTS sync_log (
            owner TEXT NOT NULL, space_id TEXT NOT NULL, seq INTEGER NOT NULL, change TEXT NOT NULL,
            PRIMARY KEY (owner, space_id, seq));
        CREATE TABLE IF NOT EXISTS sync_entities (
            owner TEXT NOT NULL, space_id TEXT NOT NULL, entity_type TEXT NOT NULL, entity_id TEXT NOT NULL,
            updated_at INTEGER NOT NULL, payload TEXT NOT NULL,
            PRIMARY KEY (owner, space_id, entity_type, entity_id));
        CREATE TABLE IF NOT EXISTS sync_tombstones (
            owner TEXT NOT NULL, space_id TEXT NOT NULL, entity_id TEXT NOT NULL, at INTEGER NOT NULL,
            PRIMARY KEY (owner, space_id, entity_id));
    )");
}

SyncStore::Reply SyncStore::exchange(const QString& owner, const SyncRequest& request) {
    const QString& space = request.spaceId;
    Reply reply;
    QSet<QString> accepted;
    // At least 1, so a zero or negative setting cannot leave the loop stepping by zero.
    const size_t page = size_t(std::max(1, m_pageChanges));
    // Each page of changes is judged and logged in a write turn of its own: between two pages,
    // every writer that has been waiting takes its turn first (see WriterQueue).
    for (size_t first = 0; first < request.changes.size(); first += page) {
        const size_t end = std::min(request.changes.size(), first + page);
        m_db.transaction([&](StandinDatabase& db) {
            // seq is read inside the same transaction it is written in; MAX over no rows is NULL,
            // read as 0, so the first change logged is seq 1.
            qint64 seq = 0;
            if (const auto rows = db.query("SELECT MAX(seq) FROM sync_log WHERE owner = ?1 AND space_id = ?2",
                                           {owner, space});
                rows && !rows->empty())
                seq = rows->front()[0].toLongLong();
            for (size_t i = first; i < end; ++i) {
                const WireChange& change = request.changes[i];
                // A rejected change is neither logged nor counted as accepted.
                if (!apply(db, owner, space, change))
                    continue;
                QJsonObject logged = change.json;
                // The seq is stamped into the logged JSON, so clients read it from each returned
                // change.
                logged.insert(QStringLiteral("seq"), ++seq);
                db.execute("INSERT INTO sync_log (owner, space_id, seq, change) VALUES (?1, ?2, ?3, ?4)",
                           {owner, space, seq, compact(logged)});
                // accepted lists each entity id once, in the order first accepted, across all
                // pages.
                if (!accepted.contains(change.entityId)) {
                    accepted.insert(change.entityId);
                    reply.accepted.append(change.entityId);
                }
            }
        });
    }

    // The log is read a page at a time too, outside any write turn: readers never wait for
    // writers, and a long read holds no one.
    reply.nextCursor = request.cursor;
    for (;;) {
        const auto rows =
            m_db.query("SELECT seq, change FROM sync_log WHERE owner = ?1 AND space_id = ?2 AND "
                       "seq > ?3 ORDER BY seq LIMIT ?4",
                       {owner, space, reply.nextCursor, qint64(page)});
        // A failed read stops the loop and returns what was read so far.
        if (!rows)
            break;
        for (const Row& row : *rows) {
            reply.changes.append(QJsonDocument::fromJson(row[1].toString().toUtf8()).object());
            reply.nextCursor = row[0].toLongLong();
        }
        // Only a full page can have more behind it. Example: page 100 with 250 new entries reads
        // 100, 100, 50 and stops; with exactly 200, a third read returns none. Changes this
        // request just logged come back too, as they lie after the cursor.
        if (rows->size() < page)
            break;
    }
    return reply;
}

bool SyncStore::apply(StandinDatabase& db, const QString& owner, const QString& space,
                      const WireChange& change) {
    auto tombstoneOf = [&](const QString& id) -> std::optional<qint64> {
        const auto rows =
            db.query("SELECT at FROM sync_tombstones WHERE owner = ?1 AND space_id = ?2 AND entity_id = ?3",
                     {owner, space, id});
        if (!rows || rows->empty())
            return std::nullopt;
        return rows->front()[0].toLongLong();
    };
    auto storedTime = [&](const QString& type, const QString& id) -> std::optional<qint64> {
        const auto rows = db.query("SELECT updated_at FROM sync_entities WHERE owner = ?1 AND space_id = ?2 "
                                   "AND entity_type = ?3 AND entity_id = ?4",
                                   {owner, space, type, id});
        if (!rows || rows->empty())
            return std::nullopt;
        return rows->front()[0].toLongLong();
    };

    const auto tomb = tombstoneOf(change.entityId);
    // The stored entity is looked up by entityId, while upserts below store under payloadId.
    if (change.op == QStringLiteral("delete")) {
        const auto stored = storedTime(change.entityType, change.entityId);
        // A delete loses only to an entity updated strictly later; at equal times the delete wins.
        if (stored && *stored > change.at)
            return false;
        db.execute("DELETE FROM sync_entities WHERE owner = ?1 AND space_id = ?2 AND entity_type = ?3 "
                   "AND entity_id = ?4",
                   {owner, space, change.entityType, change.entityId});
        // The tombstone keeps the later time: one at 50 stays at 50 when a delete at 40 arrives.
        const qint64 at = tomb ? std::max(*tomb, change.at) : change.at;
        db.execute("INSERT INTO sync_tombstones (owner, space_id, entity_id, at) VALUES (?1, ?2, ?3, ?4) "
                   "ON CONFLICT (owner, space_id, entity_id) DO UPDATE SET at = excluded.at",
                   {owner, space, change.entityId, at});
        return true;
    }
    // A write at or before the tombstone's time is refused, so a tie goes to the delete; a change
    // without a payload is refused too.
    if ((tomb && *tomb >= change.at) || !change.payload)
        return false;
    const auto stored = storedTime(change.entityType, change.payloadId);
    // The comparison is against updated_at, which is written from payloadUpdatedAt, not from
    // change.at; at equal times the stored entity stays.
    if (stored && *stored >= change.at)
        return false;
    db.execute("INSERT INTO sync_entities (owner, space_id, entity_type, entity_id, updated_at, payload) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
               "ON CONFLICT (owner, space_id, entity_type, entity_id) "
               "DO UPDATE SET updated_at = excluded.updated_at, payload = excluded.payload",
               {owner, space, change.entityType, change.payloadId, change.payloadUpdatedAt,
                compact(*change.payload)});
    // A write that wins clears the tombstone, so the id exists again.
    db.execute("DELETE FROM sync_tombstones WHERE owner = ?1 AND space_id = ?2 AND entity_id = ?3",
               {owner, space, change.payloadId});
    return true;
}

qint64 SyncStore::loggedBytes(const QString& owner) {
    const auto rows =
        m_db.query("SELECT TOTAL(LENGTH(CAST(change AS BLOB))) FROM sync_log WHERE owner = ?1", {owner});
    return rows && !rows->empty() ? qint64(rows->front()[0].toDouble()) : 0;
}

std::optional<QJsonObject> SyncStore::entity(const QString& owner, const QString& spaceId,
                                             const QString& entityType, const QString& entityId) {
    const auto rows = m_db.query("SELECT payload FROM sync_entities WHERE owner = ?1 AND space_id = ?2 AND "
                                 "entity_type = ?3 AND entity_id = ?4",
                                 {owner, spaceId.toUpper(), entityType, entityId.toUpper()});
    if (!rows || rows->empty())
        return std::nullopt;
    return QJsonDocument::fromJson(rows->front()[0].toString().toUtf8()).object();
}

std::optional<qint64> SyncStore::tombstone(const QString& owner, const QString& spaceId,
                                           const QString& entityId) {
    const auto rows =
        m_db.query("SELECT at FROM sync_tombstones WHERE owner = ?1 AND space_id = ?2 AND entity_id = ?3",
                   {owner, spaceId.toUpper(), entityId.toUpper()});
    if (!rows || rows->empty())
        return std::nullopt;
    return rows->front()[0].toLongLong();
}

qint64 SyncStore::lastSeq(const QString& owner, const QString& spaceId) {
    const auto rows = m_db.query("SELECT MAX(seq) FROM sync_log WHERE owner = ?1 AND space_id = ?2",
                                 {owner, spaceId.toUpper()});
    // An owner and space with no log give 0.
    return rows && !rows->empty() ? rows->front()[0].toLongLong() : 0;
}

void SyncStore::deleteSpace(const QString& owner, const QString& spaceId) {
    // All three tables are cleared in one transaction, so none is left half deleted.
    m_db.transaction([&](StandinDatabase& db) {
        for (const char* sql : {"DELETE FROM sync_log WHERE owner = ?1 AND space_id = ?2",
                                "DELETE FROM sync_entities WHERE owner = ?1 AND space_id = ?2",
                                "DELETE FROM sync_tombstones WHERE owner = ?1 AND space_id = ?2"})
            db.execute(sql, {owner, spaceId});
    });
}

void SyncStore::deleteOwner(const QString& owner) {
    m_db.transaction([&](StandinDatabase& db) {
        for (const char* sql :
             {"DELETE FROM sync_log WHERE owner = ?1", "DELETE FROM sync_entities WHERE owner = ?1",
              "DELETE FROM sync_tombstones WHERE owner = ?1"})
            db.execute(sql, {owner});
    });
}

} // namespace standin
