#pragma once

#include "sync/workspace/Change.h"
#include "sync/workspace/WorkspaceStore.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QUuid>
#include <memory>

// What a sync engine tells about the changes it exchanges, for a device that merges text typed
// here and on another device at the same time instead of letting last-writer-wins drop one side.
// Neither the server nor the wire changes: the merge happens on the device and goes out as an edit.
class PullMerge {
public:
    virtual ~PullMerge() = default;
    // A push delivered `changes`; the server took those of the entities in `accepted`.
    virtual QCoro::Task<> pushed(QList<Change> changes, QSet<QUuid> accepted) = 0;
    // Applies a pulled page to the store in place of WorkspaceStore::applyRemote(page); what it
    // merges it writes as local edits, queued to be pushed.
    virtual QCoro::Task<> applyPulled(std::shared_ptr<WorkspaceStore> store, QList<Change> page) = 0;
};
