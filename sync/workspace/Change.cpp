/*
 * Builds change-log entries for upserts and deletions, and tests an existing change against the
 * upsert a value would give without building that copy; the hash covers every member that equality
 * compares.
 */
#include "sync/workspace/Change.h"

#include "sync/workspace/RecordHash.h"

// True only for an object upsert whose time is the object's updatedAt and whose object payload
// equals the value, with no link payload and no sequence number, so a change that carries a seq
// never matches.
bool Change::isUpsertOf(const WorkspaceObject& value) const {
    return entityType == SyncEntityType::object && entityId == value.id && op == ChangeOp::upsert &&
           at == value.updatedAt && object && *object == value && !link && !seq;
}

bool Change::isUpsertOf(const WorkspaceLink& value) const {
    return entityType == SyncEntityType::link && entityId == value.id && op == ChangeOp::upsert &&
           at == value.updatedAt && !object && link && *link == value && !seq;
}

Change Change::upsertOf(const WorkspaceObject& object) {
    return Change{.entityType = SyncEntityType::object,
                  .entityId = object.id,
                  .op = ChangeOp::upsert,
                  .at = object.updatedAt,
                  .object = object};
}

Change Change::upsertOf(const WorkspaceLink& link) {
    return Change{.entityType = SyncEntityType::link,
                  .entityId = link.id,
                  .op = ChangeOp::upsert,
                  .at = link.updatedAt,
                  .link = link};
}

// A deletion carries no payload and no seq; `at` is the time passed in, not any entity's
// updatedAt.
Change Change::deletion(SyncEntityType type, QUuid id, QDateTime at) {
    return Change{.entityType = type, .entityId = id, .op = ChangeOp::delete_, .at = std::move(at)};
}

size_t qHash(const Change& c, size_t seed) noexcept {
    return RecordHash::combine(seed, c.entityType, c.entityId, c.op, c.at, c.object, c.link, c.seq);
}
