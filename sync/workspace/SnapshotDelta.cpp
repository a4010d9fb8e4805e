#include "sync/workspace/SnapshotDelta.h"

namespace {

template <typename T> void setOrRemove(QHash<QUuid, T>& map, QUuid id, const std::optional<T>& value) {
    if (value)
        map.insert(id, *value);
    else
        map.remove(id);
}

template <typename T> void setOrRemove(QHash<QUuid, T>& map, QUuid id, std::optional<T>&& value) {
    if (value)
        map.emplace(id, std::move(*value));
    else
        map.remove(id);
}

} // namespace

WorkspaceContent WorkspaceContent::from(const WorkspaceSnapshot& snapshot) {
    WorkspaceContent content;
    content.state.objects.reserve(snapshot.objects.size());
    for (const auto& o : snapshot.objects)
        content.state.objects.insert(o.id, o);
    content.state.links.reserve(snapshot.links.size());
    for (const auto& l : snapshot.links)
        content.state.links.insert(l.id, l);
    content.state.tombstones = snapshot.tombstones;
    content.outbox = Outbox(snapshot.outbox);
    content.cursor = snapshot.cursor;
    return content;
}

WorkspaceSnapshot WorkspaceContent::snapshot() const {
    return WorkspaceSnapshot{.objects = state.objects.values(),
                             .links = state.links.values(),
                             .tombstones = state.tombstones,
                             .outbox = outbox.list(),
                             .cursor = cursor};
}

EntityRecord WorkspaceContent::entity(QUuid id) const {
    EntityRecord record{.id = id};
    if (const auto o = state.objects.constFind(id); o != state.objects.constEnd())
        record.object = *o;
    if (const auto l = state.links.constFind(id); l != state.links.constEnd())
        record.link = *l;
    if (const auto t = state.tombstones.constFind(id); t != state.tombstones.constEnd())
        record.tombstone = *t;
    return record;
}

void WorkspaceContent::apply(const SnapshotDelta& delta) {
    for (const EntityRecord& e : delta.entities) {
        setOrRemove(state.objects, e.id, e.object);
        setOrRemove(state.links, e.id, e.link);
        setOrRemove(state.tombstones, e.id, e.tombstone);
    }
    for (const OutboxRecord& r : delta.outbox) {
        if (r.change)
            outbox.put(*r.change);
        else
            outbox.remove(r.entityId);
    }
    if (delta.cursor)
        cursor = *delta.cursor;
}

void WorkspaceContent::apply(SnapshotDelta&& delta) {
    for (EntityRecord& e : delta.entities) {
        setOrRemove(state.objects, e.id, std::move(e.object));
        setOrRemove(state.links, e.id, std::move(e.link));
        setOrRemove(state.tombstones, e.id, std::move(e.tombstone));
    }
    for (OutboxRecord& r : delta.outbox) {
        if (r.change)
            outbox.put(std::move(*r.change));
        else
            outbox.remove(r.entityId);
    }
    if (delta.cursor)
        cursor = *delta.cursor;
}
