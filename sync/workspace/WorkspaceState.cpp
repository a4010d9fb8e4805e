#include "WorkspaceState.h"

namespace {

template <typename T>
bool applyTo(QHash<QUuid, T>& live, QHash<QUuid, QDateTime>& tombstones, const std::optional<T>& payload,
             const Change& change) {
    if (change.op == ChangeOp::delete_) {
        const auto stored = live.constFind(change.entityId);
        if (stored != live.constEnd() && stored->updatedAt > change.at)
            return false;
        live.remove(change.entityId);
        auto tombstone = tombstones.find(change.entityId);
        if (tombstone == tombstones.end())
            tombstones.insert(change.entityId, change.at);
        else if (*tombstone <= change.at)
            *tombstone = change.at;
        return true;
    }
    if (!payload)
        return false;
    const auto stored = live.constFind(payload->id);
    if (stored != live.constEnd() && stored->updatedAt >= change.at)
        return false;
    live.insert(payload->id, *payload);
    tombstones.remove(payload->id);
    return true;
}

} // namespace

bool WorkspaceState::applyRemote(const Change& change) {
    if (change.op == ChangeOp::upsert) {
        const auto tombstone = tombstones.constFind(change.entityId);
        if (tombstone != tombstones.constEnd() && *tombstone >= change.at)
            return false;
    }
    if (change.entityType == SyncEntityType::object)
        return applyTo(objects, tombstones, change.object, change);
    return applyTo(links, tombstones, change.link, change);
}
