#pragma once

#include "sync/workspace/Change.h"
#include "sync/workspace/WorkspaceLink.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

// The live objects and links of a workspace with the tombstones of deleted entities (objects and
// links share the one map), and the last-writer-wins rules by which a replica takes changes from
// elsewhere. Times are compared in whole seconds, the precision of the wire, so that every replica
// orders the versions of an entity alike, ties included.
struct WorkspaceState {
    QHash<QUuid, WorkspaceObject> objects{};
    QHash<QUuid, WorkspaceLink> links{};
    QHash<QUuid, QDateTime> tombstones{};

    bool operator==(const WorkspaceState&) const = default;

    // A server judging a pushed change; returns whether it was applied.
    //  1. An upsert whose entity has a tombstone at or after its `at` is refused; a delete passes.
    //  2. A delete is refused when the stored entity's updatedAt is strictly after its `at`;
    //     otherwise the entity goes (if present) and its tombstone becomes the later of the
    //     present one and `at`.
    //  3. An upsert without the payload its entity type names is refused, and so is one whose
    //     stored counterpart has updatedAt at or after its `at`; otherwise the payload is stored
    //     under its own id and that id's tombstone removed.
    // The stored value's updatedAt is compared with the change's `at`, never with the payload's
    // own time. The gate and a delete look up the change's entityId; an upsert uses the payload's
    // id. So ties go: the first upsert of a second to arrive wins; an upsert at the time of the
    // tombstone loses; a delete at the time of the stored value wins. Applying a change twice
    // leaves what the first left.
    bool applyRemote(const Change& change);

    // A device taking a change pulled from its server: the rule above, except that an upsert at
    // the time of the stored value wins. A pulled upsert is one the server accepted, so of two
    // versions in one second it is the one the server kept (the server logs at most one upsert of
    // an entity per second, and none at or before a tombstone it holds). Replaying the log in
    // order thus leaves the device with the server's version even when its own tied one lost.
    bool applyPulled(const Change& change);

    // Makes room for every entity the changes could add, so that a large page applied one change
    // at a time does not rehash the maps again and again as they grow.
    void reserveFor(const QList<Change>& changes);

private:
    bool apply(const Change& change, bool pulled);
};
