#pragma once

#include "core/Result.h"
#include "sync/workspace/PersistenceFailure.h"
#include "sync/workspace/SnapshotDelta.h"
#include "sync/workspace/WorkspaceDamage.h"
#include "sync/workspace/WorkspaceSnapshot.h"

#include <QCoroTask>
#include <optional>

// Where a workspace store keeps its snapshot. The store calls these from the GUI thread, one save
// at a time; implementations do blocking work off that thread.
class WorkspacePersistence {
public:
    virtual ~WorkspacePersistence() = default;
    // Stores `snapshot` in place of any earlier one.
    virtual QCoro::Task<Result<Done, PersistenceFailure>> save(WorkspaceSnapshot snapshot) = 0;
    // The stored snapshot, or nothing when nothing is stored.
    virtual QCoro::Task<Result<std::optional<WorkspaceSnapshot>, PersistenceFailure>> load() = 0;
    // The same, in the form a store holds it (WorkspaceContent::from of load()'s snapshot). The
    // store loads through this: a persistence that can build it off the GUI thread, without a
    // snapshot's lists on the way, overrides it.
    virtual QCoro::Task<Result<std::optional<WorkspaceContent>, PersistenceFailure>> loadContent();
    // What the last load() found damaged and kept aside instead of loading; nothing when it found
    // nothing (or the persistence cannot tell).
    virtual std::optional<WorkspaceDamage> damageFound() const { return std::nullopt; }

    // Whether the persistence takes deltas: then the store saves only what changed, through
    // append(), and never calls save().
    virtual bool appendsDeltas() const { return false; }
    // Adds `delta` to what is stored. After a failure the delta may or may not be stored; the
    // store sends its keys again in a later delta, which must then win.
    virtual QCoro::Task<Result<Done, PersistenceFailure>> append(SnapshotDelta delta);
};
