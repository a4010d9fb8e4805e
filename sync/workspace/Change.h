#pragma once

#include "sync/workspace/ChangeOp.h"
#include "sync/workspace/SyncEntityType.h"
#include "sync/workspace/WorkspaceLink.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QDateTime>
#include <QUuid>
#include <optional>

// One entry of a workspace change log: the upsert of an object or link with its whole new value,
// or the deletion of one. Changes built here keep these invariants: an upsert carries exactly the
// payload its entity type names, with that payload's id equal to `entityId`; a delete carries no
// payload; a local change has no `seq`.
struct Change {
    SyncEntityType entityType = SyncEntityType::object;
    QUuid entityId{};
    ChangeOp op = ChangeOp::upsert;
    // For an upsert the payload's updatedAt; for a delete the time of the deletion.
    QDateTime at{};
    std::optional<WorkspaceObject> object{};
    std::optional<WorkspaceLink> link{};
    // The server's sequence number in the space's log; never read by the store or the engine.
    std::optional<qint64> seq{};

    bool operator==(const Change&) const = default;

    // Whether this equals upsertOf(value), without making that copy.
    bool isUpsertOf(const WorkspaceObject& object) const;
    bool isUpsertOf(const WorkspaceLink& link) const;

    static Change upsertOf(const WorkspaceObject& object);
    static Change upsertOf(const WorkspaceLink& link);
    static Change deletion(SyncEntityType type, QUuid id, QDateTime at);
};

size_t qHash(const Change& change, size_t seed = 0) noexcept;
