#pragma once

#include "SyncWire.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <optional>

namespace standin {

class StandinDatabase;

// The server side of workspace sync: per owner and space, a change log numbered 1, 2, 3, ...
// and the server's own copy of the workspace (live objects and links, tombstones), on which
// every pushed change is judged by last-writer-wins. Thread-safe through the database lock.
class SyncStore {
public:
    // pageChanges: how many changes one write turn applies, and one read of the log lists.
    SyncStore(StandinDatabase& db, int pageChanges);

    struct Reply {
        qint64 nextCursor = 0;
        QStringList accepted; // entity ids of accepted changes, each once, in order of acceptance
        QJsonArray changes;   // the logged changes after the request's cursor, each with its "seq"
    };

    // Applies the request's changes in order, a page per write turn (so another request's
    // changes may be logged between two pages of this one), then lists every logged change after
    // its cursor.
    // A change is accepted exactly when a workspace store would apply it:
    // - an upsert is refused when the id's tombstone is at or after its `at`, when it carries no
    //   payload of its entity type, or when the stored entity's updatedAt is at or after its `at`;
    // - a delete is refused when the stored entity's updatedAt is strictly after its `at`;
    //   otherwise it removes the entity and moves the tombstone to the later time.
    // nextCursor is the seq of the last change listed, or the request's cursor when none is.
    Reply exchange(const QString& owner, const SyncRequest& request);

    // What the server holds, for tests.
    std::optional<QJsonObject> entity(const QString& owner, const QString& spaceId, const QString& entityType,
                                      const QString& entityId);
    std::optional<qint64> tombstone(const QString& owner, const QString& spaceId, const QString& entityId);
    qint64 lastSeq(const QString& owner, const QString& spaceId);

    void deleteSpace(const QString& owner, const QString& spaceId);
    void deleteOwner(const QString& owner);
    // The bytes of the owner's logged changes, in all spaces.
    qint64 loggedBytes(const QString& owner);

private:
    // Judges one change and applies it when accepted; whether it was.
    static bool apply(StandinDatabase& db, const QString& owner, const QString& space,
                      const WireChange& change);

    StandinDatabase& m_db;
    int m_pageChanges;
};

} // namespace standin
