#include "SyncStore.h"

#include "StandinDatabase.h"

#include <QJsonDocument>

namespace standin {

namespace {
QString compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
} // namespace

SyncStore::SyncStore(StandinDatabase& db) : m_db(db) {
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
    return m_db.transaction([&](StandinDatabase& db) {
        Reply reply;
        qint64 seq = 0;
        if (const auto rows =
                db.query("SELECT MAX(seq) FROM sync_log WHERE owner = ?1 AND space_id = ?2", {owner, space});
            rows && !rows->empty())
            seq = rows->front()[0].toLongLong();

        auto tombstoneOf = [&](const QString& id) -> std::optional<qint64> {
            const auto rows = db.query(
                "SELECT at FROM sync_tombstones WHERE owner = ?1 AND space_id = ?2 AND entity_id = ?3",
                {owner, space, id});
            if (!rows || rows->empty())
                return std::nullopt;
            return rows->front()[0].toLongLong();
        };
        auto storedTime = [&](const QString& type, const QString& id) -> std::optional<qint64> {
            const auto rows =
                db.query("SELECT updated_at FROM sync_entities WHERE owner = ?1 AND space_id = ?2 "
                         "AND entity_type = ?3 AND entity_id = ?4",
                         {owner, space, type, id});
            if (!rows || rows->empty())
                return std::nullopt;
            return rows->front()[0].toLongLong();
        };

        for (const WireChange& change : request.changes) {
            const auto tomb = tombstoneOf(change.entityId);
            bool accepted = false;
            if (change.op == QStringLiteral("delete")) {
                const auto stored = storedTime(change.entityType, change.entityId);
                if (!stored || *stored <= change.at) {
                    db.execute(
                        "DELETE FROM sync_entities WHERE owner = ?1 AND space_id = ?2 AND entity_type = ?3 "
                        "AND entity_id = ?4",
                        {owner, space, change.entityType, change.entityId});
                    const qint64 at = tomb ? std::max(*tomb, change.at) : change.at;
                    db.execute("INSERT INTO sync_tombstones (owner, space_id, entity_id, at) VALUES (?1, ?2, "
                               "?3, ?4) "
                               "ON CONFLICT (owner, space_id, entity_id) DO UPDATE SET at = excluded.at",
                               {owner, space, change.entityId, at});
                    accepted = true;
                }
            } else if (!(tomb && *tomb >= change.at) && change.payload) {
                const auto stored = storedTime(change.entityType, change.payloadId);
                if (!stored || *stored < change.at) {
                    db.execute("INSERT INTO sync_entities (owner, space_id, entity_type, entity_id, "
                               "updated_at, payload) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                               "ON CONFLICT (owner, space_id, entity_type, entity_id) "
                               "DO UPDATE SET updated_at = excluded.updated_at, payload = excluded.payload",
                               {owner, space, change.entityType, change.payloadId, change.payloadUpdatedAt,
                                compact(*change.payload)});
                    db.execute(
                        "DELETE FROM sync_tombstones WHERE owner = ?1 AND space_id = ?2 AND entity_id = ?3",
                        {owner, space, change.payloadId});
                    accepted = true;
                }
            }
            if (!accepted)
                continue;
            QJsonObject logged = change.json;
            logged.insert(QStringLiteral("seq"), ++seq);
            db.execute("INSERT INTO sync_log (owner, space_id, seq, change) VALUES (?1, ?2, ?3, ?4)",
                       {owner, space, seq, compact(logged)});
            if (!reply.accepted.contains(change.entityId))
                reply.accepted.append(change.entityId);
        }

        reply.nextCursor = request.cursor;
        const auto rows = db.query(
            "SELECT seq, change FROM sync_log WHERE owner = ?1 AND space_id = ?2 AND seq > ?3 ORDER BY seq",
            {owner, space, request.cursor});
        for (const Row& row : rows.value_or(std::vector<Row>{})) {
            reply.changes.append(QJsonDocument::fromJson(row[1].toString().toUtf8()).object());
            reply.nextCursor = row[0].toLongLong();
        }
        return reply;
    });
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
    return rows && !rows->empty() ? rows->front()[0].toLongLong() : 0;
}

void SyncStore::deleteSpace(const QString& owner, const QString& spaceId) {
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
