#pragma once

#include "core/Result.h"
#include "core/TransportFailure.h"
#include "sync/workspace/PullMerge.h"
#include "sync/workspace/SyncOutcome.h"
#include "sync/workspace/SyncTransport.h"
#include "sync/workspace/WorkspaceStore.h"

#include <QCoroTask>
#include <QUuid>
#include <memory>

// Brings one project's store and a sync server into agreement, one push-then-pull pass at a time:
//  1. A sync() that finds another under way returns 0 pushed, 0 pulled at once, touching nothing.
//  2. It waits for the store's first load, then takes a copy of the outbox (changes queued later
//     wait for the next sync) and, when not empty, pushes it whole; on success the store drops
//     exactly those entries (equal changes only) and saves.
//  3. It pulls after the store's cursor, applies every change received in order, stores the page's
//     nextCursor whatever its value, and saves; it pulls again while the server reports more and
//     its cursor moved forward.
//     With a PullMerge set, the merge prepares each push and applies each pulled page in the
//     store's place.
//  4. A transport failure ends the sync with that failure unchanged; what earlier steps did stays.
// GUI-thread object. A running sync holds the store and the transport, not the engine: the engine
// may be destroyed while a sync is under way.
class SyncEngine {
public:
    SyncEngine(QUuid projectId, std::shared_ptr<WorkspaceStore> store,
               std::shared_ptr<SyncTransport> transport);

    QCoro::Task<Result<SyncOutcome, TransportFailure>> sync();

    bool isSyncing() const { return *m_syncing; }
    QUuid projectId() const { return m_projectId; }
    const std::shared_ptr<WorkspaceStore>& store() const { return m_store; }
    const std::shared_ptr<SyncTransport>& transport() const { return m_transport; }
    void setPullMerge(std::shared_ptr<PullMerge> merge) { m_merge = std::move(merge); }

private:
    QUuid m_projectId;
    std::shared_ptr<WorkspaceStore> m_store;
    std::shared_ptr<SyncTransport> m_transport;
    std::shared_ptr<bool> m_syncing;
    std::shared_ptr<PullMerge> m_merge;
};
