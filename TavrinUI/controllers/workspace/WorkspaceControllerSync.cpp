/*
 * Runs a workspace's syncs. load hydrates the store, refreshes, and starts a sync for a remote
 * workspace. sync lets one run of passes go at a time through the shared SyncRuns. Each pass
 * (syncOnce) first provisions the space through the shared Provisioning, then waits for earlier
 * text saves, then syncs the engine, records the status and refreshes. Edits schedule a delayed
 * push through localChangeQueued and pushAfterEdits. Shared state is held in locals across every
 * co_await, and QPointer self tells whether the controller still exists when a step resumes.
 */
#include "BoundedWait.h"
#include "WorkspaceController.h"
#include "WorkspaceSyncRuns.h"

#include <QPointer>

// sync is started here but not awaited, so load can finish before the sync does.
QCoro::Task<> WorkspaceController::load() {
    QPointer self(this);
    auto store = m_store;
    co_await store->hydrate();
    if (!self)
        co_return;
    co_await refresh();
    if (self && m_isRemote)
        sync();
}

// A call made during a run only sets again and waits for that run to end. Two calls during pass 1
// both set it, one extra pass runs, and then both callers resume.
QCoro::Task<> WorkspaceController::sync() {
    auto runs = m_syncRuns;
    if (runs->running) {
        runs->again = true;
        co_await runs->waiters.wait();
        co_return;
    }
    QPointer self(this);
    runs->running = true;
    do {
        runs->again = false;
        co_await syncOnce();
    } while (self && runs->again);
    // These flags are cleared and the waiters resumed even when the controller went away mid-run,
    // so no caller is left waiting on the shared state.
    runs->running = false;
    runs->again = false;
    runs->waiters.resumeAll();
}

QCoro::Task<> WorkspaceController::syncOnce() {
    QPointer self(this);
    auto provisioning = m_provisioning;
    auto engine = m_engine;
    auto turns = m_textTurns;
    const std::shared_ptr<int> saves = m_textSaves;
    // Once provisioning has succeeded it is skipped from then on. A failure leaves succeeded
    // false, so the next sync tries again.
    if (m_provisionSpace && !provisioning->succeeded) {
        std::optional<TransportFailure> failure;
        if (provisioning->running) {
            co_await provisioning->waiters.wait();
        } else {
            provisioning->running = true;
            const ProvisionSpace provision = m_provisionSpace;
            auto result = co_await provision();
            provisioning->running = false;
            provisioning->succeeded = result.hasValue();
            if (!result)
                failure = std::move(result).error();
            provisioning->waiters.resumeAll();
        }
        if (!self)
            co_return;
        // A call that only waited has no failure of its own, so it keeps the problem already
        // shown.
        if (!provisioning->succeeded) {
            setSyncStatus({m_syncStatus.lastSuccess,
                           failure ? WorkspaceSyncStatus::problemOf(*failure) : m_syncStatus.problem});
            co_return;
        }
        if (!m_didProvision) {
            m_didProvision = true;
            Q_EMIT didProvisionChanged(true);
        }
    }
    // Saves take their turns in the order called: once this one comes, those called before it (what
    // was just typed) are in the outbox.
    if (*saves > 0) {
        co_await turns->wait();
        TextTurns::Turn landed(turns);
        if (!self)
            co_return;
    }
    const auto outcome = co_await engine->sync();
    if (!self)
        co_return;
    if (outcome)
        setSyncStatus({m_clock->now(), std::nullopt});
    else
        setSyncStatus({m_syncStatus.lastSuccess, WorkspaceSyncStatus::problemOf(outcome.error())});
    co_await refresh();
}

void WorkspaceController::setSyncStatus(WorkspaceSyncStatus status) {
    // Only the problem is news: a success after a success moves the time without a signal.
    const bool changed = status.problem != m_syncStatus.problem || !m_syncStatus.lastSuccess;
    m_syncStatus = std::move(status);
    if (changed)
        Q_EMIT syncStatusChanged(m_syncStatus);
}

bool WorkspaceController::isSyncRunning() const {
    return m_syncRuns->running;
}

bool WorkspaceController::hasPendingChanges() const {
    // Every local edit is in the outbox until a push delivered it, whether or not a push is scheduled.
    return !m_store->outbox().isEmpty() || isSavingText();
}

QCoro::Task<bool> WorkspaceController::pushPending(std::chrono::milliseconds limit) {
    QPointer self(this);
    auto store = m_store;
    const std::shared_ptr<int> saves = m_textSaves;
    // With nothing to push, or with a local-only workspace, the answer is just whether the outbox
    // is empty. A local workspace with queued edits answers false.
    if (!m_isRemote || !hasPendingChanges())
        co_return store->outbox().isEmpty();
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    std::function<QCoro::Task<>()> push = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->sync();
    };
    co_await finishesWithin(std::move(push), m_clock, limit);
    // Both counts are read from locals, so they can be read after the controller is gone. Any save
    // still running means the push is not finished.
    co_return store->outbox().isEmpty() && *saves == 0;
}

void WorkspaceController::localChangeQueued() {
    ++m_editsSinceLook;
    if (m_pushScheduled)
        return;
    m_pushScheduled = true;
    // The coroutine starts without being awaited. m_pushScheduled keeps a second one from starting
    // while it waits.
    pushAfterEdits();
}

QCoro::Task<> WorkspaceController::pushAfterEdits() {
    QPointer self(this);
    auto clock = m_clock;
    // Each delay is repeated while edits keep arriving, up to kMostPushDelays delays. Edits during
    // the first delay lead to a second one, and a quiet delay ends the wait. A steady stream of
    // edits still pushes after at most kMostPushDelays delays.
    for (int delays = 1;; ++delays) {
        m_editsSinceLook = 0;
        co_await clock->sleep(kPushDelay);
        if (!self)
            co_return;
        if (m_editsSinceLook == 0 || delays >= kMostPushDelays)
            break;
    }
    // The flag is cleared before the sync, so edits made during the push schedule another push.
    m_pushScheduled = false;
    co_await sync();
}
