#pragma once

#include "sync/workspace/Change.h"
#include "sync/workspace/WorkspaceStore.h"

#include <QCoroTask>
#include <QList>
#include <memory>

// What a sync engine tells about the changes it exchanges, for a device that merges text typed
// here and on another device at the same time instead of letting last-writer-wins drop one side.
// The server does not change: the merge happens on the device and goes out as an edit.
class PullMerge {
public:
    virtual ~PullMerge() = default;
    // The changes as they are to be pushed; called before a push.
    virtual QCoro::Task<QList<Change>> prepare(QList<Change> changes) = 0;
    // Applies a pulled page to the store in place of WorkspaceStore::applyRemote(page); what it
    // merges it writes as local edits, queued to be pushed.
    virtual QCoro::Task<> applyPulled(std::shared_ptr<WorkspaceStore> store, QList<Change> page) = 0;
};
