#pragma once

#include "core/Clock.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/ContextListeners.h"
#include "sync/workspace/CoroutineWaiters.h"
#include "sync/workspace/SnapshotDelta.h"
#include "sync/workspace/WorkspaceLink.h"
#include "sync/workspace/WorkspaceObject.h"
#include "sync/workspace/WorkspacePersistence.h"
#include "sync/workspace/WorkspaceSnapshot.h"
#include "sync/workspace/WorkspaceState.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The workspace of one project: its objects and links, the tombstones of deleted entities, the
// outbox of local changes not yet pushed (at most one per entity), and the sync cursor. Every
// local change is applied at once, queued in the outbox and saved through the persistence: as a
// delta of the ids, outbox entries and cursor changed since the last save when the persistence
// takes deltas (so a save costs the GUI thread O(what changed)), else as a whole snapshot.
//
// A GUI-thread object; operations that wait are coroutines, and state changes only between their
// awaits. Operations without an await run to completion at the call. Owned through shared_ptr
// (forFile(), create()); a running operation keeps its store alive until it ends.
//
// Loading: the store reads its snapshot once. The first hydrate() replaces the whole state with
// the stored snapshot (when one loads); every later hydrate() only waits for that first load, so a
// load can never put back an older state over a running sync or a save still under way. Every
// local write (upsert, delete, markPushed, perform, persist) first waits for that load, so a write
// made before anyone loaded cannot replace the stored workspace with a partial one. The synchronous
// operations (applyRemote, enqueue, setCursor) act on the state as it is: callers load first (the
// sync engine does).
//
// Saving: saves never overlap; a save asked for while one is writing is coalesced into one
// further write of the newest state, so the file ends up with the latest state. persist() returns
// once a write that began after it was asked for has finished, whether or not it succeeded, with
// saveFailure() already telling that write's outcome. A failed write drops nothing: the state stays
// in memory, saveFailure() holds the reason (the save listeners hear of each new reason), and the newest
// state is written again every kSaveRetryDelay on the store's clock until a write succeeds. A load that fails
// or finds damage leaves the state as it was (empty) and is told through damage().
class WorkspaceStore final : public std::enable_shared_from_this<WorkspaceStore> {
    struct Key {
        explicit Key() = default;
    };

public:
    // The one store of the snapshot file at `path` in this process: the live one when there is one,
    // else a new store over a FileWorkspacePersistence, registered until its last owner lets go. An
    // empty path gives a new store that keeps nothing on disk.
    static std::shared_ptr<WorkspaceStore> forFile(const QString& path);
    // A store over `persistence` (none: nothing is kept on disk), not registered by any path.
    static std::shared_ptr<WorkspaceStore>
    create(std::shared_ptr<WorkspacePersistence> persistence = nullptr);

    WorkspaceStore(Key, std::shared_ptr<WorkspacePersistence> persistence, QString registeredPath);
    ~WorkspaceStore();
    WorkspaceStore(const WorkspaceStore&) = delete;
    WorkspaceStore& operator=(const WorkspaceStore&) = delete;

    // Loads the stored snapshot the first time (see above); never fails. A snapshot that lists an id
    // twice (only a damaged or foreign file can) keeps the last object or link of that id.
    QCoro::Task<> hydrate();
    bool isLoaded() const { return m_load == Load::Done; }
    // What the first load found damaged and kept aside (a load that failed counts, with nothing
    // kept), until dismissed: the user must be told once. The damage listeners hear of it when the
    // load ends and when it is dismissed.
    const std::optional<WorkspaceDamage>& damage() const { return m_damage; }
    void dismissDamage();
    // Damage found in a file kept beside the workspace's own (TextMerge's record of versions).
    void reportDamage(WorkspaceDamage damage);
    void addDamageListener(QObject* context, std::function<void()> listener);

    // Values, never references into the store; in no particular order.
    QList<WorkspaceObject> allObjects() const { return m_content.state.objects.values(); }
    QList<WorkspaceLink> allLinks() const { return m_content.state.links.values(); }
    std::optional<WorkspaceObject> object(QUuid id) const;
    std::optional<WorkspaceLink> link(QUuid id) const;
    QList<WorkspaceObject> objects(QUuid inSpace) const;
    // The time of the latest version of the entity known here: its updatedAt while it lives, its
    // tombstone's time once deleted; nothing for an id never seen. A local edit or re-add must be
    // stamped after it.
    std::optional<QDateTime> versionTime(QUuid id) const;

    // Local create or edit: stores the value whatever the time of the stored one, removes its
    // tombstone, queues an upsert change at the value's updatedAt and saves. The value is stored as
    // given: callers set updatedAt and version, after versionTime(). A value that is not newer
    // (in whole seconds) than the id's tombstone changes nothing: the deletion stands, as it does
    // on every server, which would refuse the upsert.
    QCoro::Task<> upsert(WorkspaceObject object);
    QCoro::Task<> upsert(WorkspaceLink link);
    // Local delete: removes the entity if present, sets its tombstone to `at` (replacing any other
    // time), queues a delete change at `at` and saves.
    QCoro::Task<> deleteObject(QUuid id, QDateTime at);
    QCoro::Task<> deleteLink(QUuid id, QDateTime at);

    // What a caller's function decides inside perform(): the objects and links to upsert.
    struct Upserts {
        QList<WorkspaceObject> objects{};
        QList<WorkspaceLink> links{};
    };
    // Runs `decide` on the loaded state and applies its upserts as local upserts, with no await in
    // between: two overlapping find-or-create operations cannot both create. Saves once. Returns
    // what was applied (an upsert under a newer tombstone is not). `decide` reads through the store's const
    // operations and must not call back into it otherwise.
    QCoro::Task<Upserts> perform(std::function<Upserts(const WorkspaceStore&)> decide);

    // After a push delivered `changes`: drops the outbox entries equal to one of them (same entity,
    // operation, time and payload), keeping entries queued since, and saves (also when nothing was
    // dropped). An entry that replaced a pushed one stays even at the same time: a deletion
    // stamped in the second of the upsert it follows is not the upsert.
    QCoro::Task<> markPushed(QList<Change> changes);
    // A pulled change under last-writer-wins with tombstones (WorkspaceState::applyPulled: a pulled
    // upsert wins a tie, being the server's winner); never touches the outbox and never saves.
    void applyRemote(const Change& change);
    // A page of pulled changes, each applied (and told to the change listeners) in order as above.
    void applyRemote(const QList<Change>& changes);
    // Puts `change` into the outbox in place of any pending change of the same entity id (whatever
    // its type or operation); it goes to the end. O(1) amortised.
    void enqueue(Change change);
    // Saves the state (see above); never fails.
    QCoro::Task<> persist();

    static constexpr std::chrono::seconds kSaveRetryDelay{30};
    // The clock that times the retries of a failed save (Clock::system() until set).
    void setClock(std::shared_ptr<Clock> clock) { m_clock = std::move(clock); }
    // Why the last write failed; nothing once a write succeeded.
    const std::optional<PersistenceFailure>& saveFailure() const { return m_saveFailure; }
    // Calls `listener` when saves start failing, when the reason changes and when they work
    // again, while `context` lives.
    void addSaveFailureListener(QObject* context, std::function<void()> listener);
    // Calls `listener`, while `context` lives, with the id of every object or link whose value or
    // tombstone a local write, a pulled change or the first load may have changed, at the moment
    // the state changes (inside the operation). Lets observers update only what an edit touched.
    void addChangeListener(QObject* context, std::function<void(QUuid)> listener);
    // Calls `listener`, while `context` lives, each time a change is put into the outbox (every local
    // write and enqueue(), never a pulled change), at that moment: lets a controller push soon after
    // an edit, whoever made it.
    void addQueueListener(QObject* context, std::function<void()> listener);

    // In order. Built again on the first read after the outbox changed.
    const QList<Change>& outbox() const { return m_content.outbox.list(); }
    qint64 cursor() const { return m_content.cursor; }
    void setCursor(qint64 cursor) { m_content.cursor = cursor; }
    const QHash<QUuid, QDateTime>& tombstones() const { return m_content.state.tombstones; }
    const WorkspaceState& state() const { return m_content.state; }
    // A copy of the whole state: O(size).
    WorkspaceSnapshot snapshot() const { return m_content.snapshot(); }

private:
    enum class Load { NotStarted, Running, Done };

    bool isNewerThanTombstone(QUuid id, const QDateTime& updatedAt) const;
    bool applyLocalUpsert(const WorkspaceObject& object);
    bool applyLocalUpsert(const WorkspaceLink& link);
    void replaceState(WorkspaceContent content);
    // The state under `id` changed: remembered for the next delta, and told to the listeners.
    void touched(QUuid id);
    void putInOutbox(Change change);
    void removeFromOutbox(QUuid entityId);
    // What changed since the last delta handed out; forgets it until putBack().
    struct Dirty {
        QSet<QUuid> entities;
        QHash<QUuid, quint64> outbox; // entity id -> when its entry last changed
    };
    SnapshotDelta takeDelta(Dirty& taken);
    void putBack(Dirty taken);
    QCoro::Task<Result<Done, PersistenceFailure>> writeChanges();
    QCoro::Task<> runLoad();
    QCoro::Task<> runWriter();
    void setSaveFailure(std::optional<PersistenceFailure> failure);
    QCoro::Task<> retrySaveLater();

    std::shared_ptr<WorkspacePersistence> m_persistence;
    QString m_registeredPath;
    WorkspaceContent m_content;
    // Kept only for a persistence that takes deltas.
    bool m_tracksChanges = false;
    Dirty m_dirty;
    quint64 m_outboxChanges = 0;
    qint64 m_storedCursor = 0;
    Load m_load = Load::NotStarted;
    quint64 m_savesAsked = 0;
    quint64 m_savesWritten = 0;
    bool m_writing = false;
    std::shared_ptr<Clock> m_clock = Clock::system();
    std::optional<PersistenceFailure> m_saveFailure;
    bool m_retryScheduled = false;
    ContextListeners<> m_saveFailureListeners;
    std::optional<WorkspaceDamage> m_damage;
    ContextListeners<> m_damageListeners;
    ContextListeners<QUuid> m_changeListeners;
    ContextListeners<> m_queueListeners;
    CoroutineWaiters m_loadWaiters;
    CoroutineWaiters m_writeWaiters;
};
