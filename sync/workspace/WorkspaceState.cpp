#include "sync/workspace/WorkspaceState.h"

#include "sync/workspace/WireTime.h"

namespace {

template <typename T>
bool applyTo(QHash<QUuid, T>& live, QHash<QUuid, QDateTime>& tombstones, const std::optional<T>& payload,
             const Change& change, bool pulled) {
    const qint64 at = WireTime::seconds(change.at);
    if (change.op == ChangeOp::delete_) {
        const auto stored = live.constFind(change.entityId);
        if (stored != live.constEnd() && WireTime::seconds(stored->updatedAt) > at)
            return false;
        live.remove(change.entityId);
        auto tombstone = tombstones.find(change.entityId);
        if (tombstone == tombstones.end())
            tombstones.insert(change.entityId, change.at);
        else if (WireTime::seconds(*tombstone) <= at)
            *tombstone = change.at;
        return true;
    }
    if (!payload)
        return false;
    const auto stored = live.constFind(payload->id);
    if (stored != live.constEnd()) {
        const qint64 storedAt = WireTime::seconds(stored->updatedAt);
        if (pulled ? storedAt > at : storedAt >= at)
            return false;
    }
    live.insert(payload->id, *payload);
    tombstones.remove(payload->id);
    return true;
}

} // namespace

bool WorkspaceState::applyRemote(const Change& change) {
    return apply(change, false);
}

bool WorkspaceState::applyPulled(const Change& change) {
    return apply(change, true);
}

bool WorkspaceState::apply(const Change& change, bool pulled) {
    if (change.op == ChangeOp::upsert) {
        const auto tombstone = tombstones.constFind(change.entityId);
        if (tombstone != tombstones.constEnd() &&
            WireTime::seconds(*tombstone) >= WireTime::seconds(change.at))
            return false;
    }
    if (change.entityType == SyncEntityType::object)
        return applyTo(objects, tombstones, change.object, change, pulled);
    return applyTo(links, tombstones, change.link, change, pulled);
}

void WorkspaceState::reserveFor(const QList<Change>& changes) {
    qsizetype newObjects = 0;
    qsizetype newLinks = 0;
    qsizetype deletions = 0;
    for (const Change& change : changes) {
        if (change.op == ChangeOp::delete_)
            ++deletions;
        else if (change.entityType == SyncEntityType::object)
            ++newObjects;
        else
            ++newLinks;
    }
    objects.reserve(objects.size() + newObjects);
    links.reserve(links.size() + newLinks);
    tombstones.reserve(tombstones.size() + deletions);
}
