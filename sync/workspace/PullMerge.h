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
// The server does not change: the merge happens on the device and goes out as an edit, which says
// what it was made on in a member of its object older readers pass over.
class PullMerge {
public:
    virtual ~PullMerge() = default;
    // The changes as they are to be pushed (each saying what it was made on); called before a push.
    virtual QCoro::Task<QList<Change>> prepare(QList<Change> changes) = 0;
    // Whether the log must be pulled before the outbox is pushed: a push that was not followed by
    // a whole pull may have landed, and what is pushed next is made on it.
    virtual bool pullFirst() const = 0;
    // Applies a pulled page to the store in place of WorkspaceStore::applyRemote(page); what it
    // merges it writes as local edits, queued to be pushed.
    virtual QCoro::Task<> applyPulled(std::shared_ptr<WorkspaceStore> store, QList<Change> page) = 0;
    // Every page after the cursor has been pulled and applied.
    virtual QCoro::Task<> caughtUp() = 0;
};
