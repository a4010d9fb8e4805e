#pragma once

#include "sync/workspace/Change.h"
#include "sync/workspace/Outbox.h"
#include "sync/workspace/WorkspaceLink.h"
#include "sync/workspace/WorkspaceObject.h"
#include "sync/workspace/WorkspaceSnapshot.h"
#include "sync/workspace/WorkspaceState.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <optional>

// What one save changed in a stored workspace, stated as the absolute result per key: applying a
// delta to a state that already holds it changes nothing, so deltas can be replayed over a
// snapshot written after them.

// Everything stored under one id: its live object or link, and its tombstone (all three absent:
// the id is unknown).
struct EntityRecord {
    QUuid id{};
    std::optional<WorkspaceObject> object{};
    std::optional<WorkspaceLink> link{};
    std::optional<QDateTime> tombstone{};

    bool operator==(const EntityRecord&) const = default;
};

// The pending change of one entity: present, it is now the last in the outbox; absent, the entity
// has none.
struct OutboxRecord {
    QUuid entityId{};
    std::optional<Change> change{};

    bool operator==(const OutboxRecord&) const = default;
};

struct SnapshotDelta {
    QList<EntityRecord> entities{};
    QList<OutboxRecord> outbox{}; // in the order their changes happened
    std::optional<qint64> cursor{};

    bool operator==(const SnapshotDelta&) const = default;
    bool isEmpty() const { return entities.isEmpty() && outbox.isEmpty() && !cursor; }
};

// A workspace as it is held in memory while deltas are applied to it.
struct WorkspaceContent {
    WorkspaceState state{};
    Outbox outbox{};
    qint64 cursor = 0;

    // A snapshot listing an id twice keeps the last object or link of that id.
    static WorkspaceContent from(const WorkspaceSnapshot& snapshot);
    WorkspaceSnapshot snapshot() const;
    EntityRecord entity(QUuid id) const;
    void apply(const SnapshotDelta& delta);
    // The same, taking the delta's values instead of copying them.
    void apply(SnapshotDelta&& delta);
};
