/*
 * Tests for WorkspaceStore: outbox coalescing, local and pulled change rules against tombstones,
 * marking pushed changes, hydration, ordering and coalescing of saves, save retry, find-or-create
 * through perform, one store per file, restart round trips and change listeners. Most tests use
 * fx::MemoryPersistence, whose flags hold saves or loads behind a gate or make them fail, and
 * which counts loads, saves and concurrently running saves. File tests use a QTemporaryDir. Store
 * operations return QCoro tasks that the tests either await or poll with waitUntil after releasing
 * the gate.
 */
#include "sync/workspace/WorkspaceStore.h"

#include "AsyncTest.h"
#include "WorkspaceFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using fx::t;

// A Change reduced to entity number, operation and time in whole seconds, so expected outboxes
// read as short literals.
struct Entry {
    int id;
    ChangeOp op;
    int at;
    bool operator==(const Entry&) const = default;
};

// The number is the uuid's last four characters parsed as a decimal int, and the time is seconds
// after fx::t(0). The expectations below compare these with the numbers passed to fx::id and
// fx::t.
QList<Entry> entries(const QList<Change>& outbox) {
    QList<Entry> result;
    for (const Change& c : outbox)
        result.append(
            {c.entityId.toString(QUuid::WithoutBraces).right(4).toInt(), c.op, int(fx::t(0).secsTo(c.at))});
    return result;
}

// Pumps the event loop a few times so queued continuations, such as the next save after a gate
// release, start before the test looks at the gate.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Each case uses a fresh store. Every awaited step saves once, so the save count equals the step
// count, and the persisted outbox must equal the one in memory.
TEST(WorkspaceStore, OutboxKeepsTheLatestChangeOfEachEntity) {
    using Step = std::function<QCoro::Task<>(WorkspaceStore&)>;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QList<Entry> outbox;
    };
    const auto upsertObject = [](int n, int at) {
        return [=](WorkspaceStore& s) {
            return s.upsert(fx::object(n, t(at)));
        };
    };
    const auto upsertLink = [](int n, int at) {
        return [=](WorkspaceStore& s) {
            return s.upsert(fx::link(n, t(at)));
        };
    };
    const auto deleteObject = [](int n, int at) {
        return [=](WorkspaceStore& s) {
            return s.deleteObject(fx::id(n), t(at));
        };
    };
    // The outbox holds one entry per entity id. The last call wins whatever its time or entity
    // type, and its entry moves to the end.
    const std::vector<Case> cases = {
        {"upsert then delete leaves the delete",
         {upsertObject(1, 1), deleteObject(1, 2)},
         {{1, ChangeOp::delete_, 2}}},
        {"an entity changed again moves to the end",
         {upsertObject(1, 1), upsertObject(2, 2), upsertObject(1, 3)},
         {{2, ChangeOp::upsert, 2}, {1, ChangeOp::upsert, 3}}},
        {"delete then upsert again", {deleteObject(1, 1), upsertObject(1, 2)}, {{1, ChangeOp::upsert, 2}}},
        {"the entity id counts, whatever its type",
         {upsertObject(1, 1), upsertLink(1, 2)},
         {{1, ChangeOp::upsert, 2}}},
        {"an earlier time still replaces",
         {upsertObject(1, 5), upsertObject(1, 3)},
         {{1, ChangeOp::upsert, 3}}},
    };
    for (const auto& c : cases) {
        auto persistence = std::make_shared<fx::MemoryPersistence>();
        auto store = WorkspaceStore::create(persistence);
        for (const auto& step : c.steps)
            await(step(*store));
        EXPECT_EQ(entries(store->outbox()), c.outbox) << c.name;
        EXPECT_EQ(persistence->saves, int(c.steps.size())) << c.name;
        EXPECT_EQ(persistence->stored->outbox, store->outbox()) << c.name;
    }
}

// Local upserts and deletes are judged only against tombstones; stored object times never refuse
// them.
TEST(WorkspaceStore, LocalChangesApplyWhateverTheStoredTimes) {
    auto persistence = std::make_shared<fx::MemoryPersistence>();
    auto store = WorkspaceStore::create(persistence);
    // A delete of an id the store never held still records its tombstone, queues and saves.
    await(store->deleteObject(fx::id(1), t(9)));
    EXPECT_EQ(store->tombstones().value(fx::id(1)), t(9));
    EXPECT_EQ(entries(store->outbox()), (QList<Entry>{{1, ChangeOp::delete_, 9}}));
    EXPECT_EQ(persistence->saves, 1);
    // An upsert not newer than the tombstone loses to it, as on every server: nothing changes.
    // Only a newer one takes the tombstone away.
    for (int at : {3, 9}) {
        // At 3 the upsert is older than the tombstone at 9, and at 9 it is equal. Both are
        // refused: no object, same tombstone, same outbox.
        await(store->upsert(fx::object(1, t(at))));
        EXPECT_EQ(store->object(fx::id(1)), std::nullopt) << at;
        EXPECT_EQ(store->tombstones().value(fx::id(1)), t(9)) << at;
        EXPECT_EQ(entries(store->outbox()), (QList<Entry>{{1, ChangeOp::delete_, 9}})) << at;
    }
    // With no object held, versionTime reports the tombstone's time.
    EXPECT_EQ(store->versionTime(fx::id(1)), t(9));
    await(store->upsert(fx::object(1, t(10))));
    EXPECT_EQ(store->object(fx::id(1)), fx::object(1, t(10)));
    EXPECT_FALSE(store->tombstones().contains(fx::id(1)));
    EXPECT_EQ(store->outbox().last(), Change::upsertOf(fx::object(1, t(10))));
    EXPECT_EQ(store->versionTime(fx::id(1)), t(10));
    // A stored value is replaced whatever its time.
    await(store->upsert(fx::object(1, t(5), QStringLiteral("older"))));
    // A stored value is replaced whatever its time.
    EXPECT_EQ(store->object(fx::id(1))->text, QStringLiteral("older"));
    // A local delete replaces a later tombstone with its own time.
    await(store->deleteLink(fx::id(2), t(20)));
    await(store->deleteLink(fx::id(2), t(15)));
    // The tombstone at 20 is replaced by 15, so a local delete always sets its own time.
    EXPECT_EQ(store->tombstones().value(fx::id(2)), t(15));

    await(store->upsert(fx::link(3, t(4))));
    WorkspaceObject other = fx::object(4, t(4));
    other.spaceId = fx::id(99);
    await(store->upsert(other));
    EXPECT_EQ(store->link(fx::id(3)), fx::link(3, t(4)));
    // objects() filters by space id. allObjects holds objects 1 and 4, because link 3 is not an
    // object and id 2 is only a tombstone.
    EXPECT_EQ(store->objects(fx::id(99)), QList<WorkspaceObject>{other});
    EXPECT_EQ(store->allObjects().size(), 2);
    EXPECT_EQ(store->object(fx::id(42)), std::nullopt);
}

// markPushed removes outbox entries equal to the pushed ones. Object 1's entry is identical and
// goes. Object 2 was re-edited at time 2, so its entry differs and stays. Object 3 was never
// pushed and stays.
TEST(WorkspaceStore, MarkPushedDropsExactlyThePushedEntries) {
    auto persistence = std::make_shared<fx::MemoryPersistence>();
    auto store = WorkspaceStore::create(persistence);
    await(store->upsert(fx::object(1, t(1))));
    await(store->upsert(fx::object(2, t(1))));
    const QList<Change> pushed = store->outbox();
    // Edited again while the push was under way: the newer entry has another time and stays.
    await(store->upsert(fx::object(2, t(2))));
    await(store->upsert(fx::object(3, t(1))));
    await(store->markPushed(pushed));
    EXPECT_EQ(entries(store->outbox()), (QList<Entry>{{2, ChangeOp::upsert, 2}, {3, ChangeOp::upsert, 1}}));

    const int saves = persistence->saves;
    const QList<Change> before = store->outbox();
    // An empty list removes nothing but still costs one save.
    await(store->markPushed({}));
    EXPECT_EQ(store->outbox(), before);
    EXPECT_EQ(persistence->saves, saves + 1);
}

// Each case puts a pulled change in memory before hydrating. Only a successful load of a stored
// snapshot replaces memory, dropping object 9. With nothing stored or a failed load, object 9 and
// cursor 0 remain. Every case ends loaded and none saves.
TEST(WorkspaceStore, HydrateReplacesTheStateOnlyWithAReadableSnapshot) {
    const WorkspaceSnapshot stored{.objects = {fx::object(1, t(1))},
                                   .links = {fx::link(2, t(1))},
                                   .tombstones = {{fx::id(3), t(2)}},
                                   .outbox = {Change::deletion(SyncEntityType::object, fx::id(3), t(2))},
                                   .cursor = 17};
    const Change remote = Change::upsertOf(fx::object(9, t(1)));
    struct Case {
        const char* name;
        std::function<void(fx::MemoryPersistence&)> setUp;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"nothing stored", [](fx::MemoryPersistence&) {}, false},
        {"load fails",
         [&](fx::MemoryPersistence& p) {
             p.stored = stored;
             p.failLoads = true;
         },
         false},
        {"readable", [&](fx::MemoryPersistence& p) { p.stored = stored; }, true},
    };
    for (const auto& c : cases) {
        auto persistence = std::make_shared<fx::MemoryPersistence>();
        c.setUp(*persistence);
        auto store = WorkspaceStore::create(persistence);
        store->applyRemote(remote);
        await(store->hydrate());
        EXPECT_TRUE(store->isLoaded());
        if (c.replaced) {
            // What the snapshot does not hold is gone from memory.
            EXPECT_EQ(store->state().objects.keys(), QList<QUuid>{fx::id(1)}) << c.name;
            EXPECT_EQ(store->snapshot(), stored) << c.name;
        } else {
            EXPECT_EQ(store->state().objects.keys(), QList<QUuid>{fx::id(9)}) << c.name;
            EXPECT_EQ(store->cursor(), 0) << c.name;
        }
        EXPECT_EQ(persistence->saves, 0) << c.name;
    }
    // A store created without persistence hydrates as a no-op and keeps what it holds.
    auto inMemory = WorkspaceStore::create();
    inMemory->applyRemote(remote);
    await(inMemory->hydrate());
    EXPECT_EQ(inMemory->allObjects().size(), 1);
}

// A second load would put back an older state over changes made since (a sync's pulled page, an
// edit whose save is still writing); only the first load replaces the state.
TEST(WorkspaceStore, LaterHydrateNeverPutsBackAnOlderState) {
    auto persistence = std::make_shared<fx::MemoryPersistence>();
    persistence->stored = WorkspaceSnapshot{.objects = {fx::object(1, t(1))}};
    auto store = WorkspaceStore::create(persistence);
    await(store->hydrate());
    // Held saves keep the edit's save pending while the second hydrate runs, the case where
    // reloading would lose it.
    persistence->holdSaves = true;
    auto edit = store->upsert(fx::object(2, t(2)));
    store->applyRemote(Change::upsertOf(fx::object(3, t(3))));
    store->setCursor(5);
    await(store->hydrate());
    // The second hydrate does not reach persistence at all.
    EXPECT_EQ(persistence->loads, 1);
    EXPECT_TRUE(store->object(fx::id(2)));
    EXPECT_TRUE(store->object(fx::id(3)));
    EXPECT_EQ(store->cursor(), 5);
    persistence->gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return edit.isReady(); }));
    // Objects 1 and 2 come from the edit's save. The pulled object 3 is not there because
    // applyRemote did not save.
    EXPECT_EQ(persistence->stored->objects.size(),
              2); // the edit's save; pulled changes wait for the engine's
}

// Writes called before the held load finishes wait for it. The stored state goes in first, then
// the writes apply in call order. The stored upsert of 1 is replaced by the delete of 1 and moves
// behind upsert 2, and cursor 3 comes from the file.
TEST(WorkspaceStore, WritesBeforeTheFirstLoadWaitForIt) {
    auto persistence = std::make_shared<fx::MemoryPersistence>();
    persistence->stored = WorkspaceSnapshot{
        .objects = {fx::object(1, t(1))}, .outbox = {Change::upsertOf(fx::object(1, t(1)))}, .cursor = 3};
    persistence->holdLoads = true;
    auto store = WorkspaceStore::create(persistence);
    auto first = store->upsert(fx::object(2, t(2)));
    auto second = store->deleteObject(fx::id(1), t(3));
    auto load = store->hydrate();
    EXPECT_EQ(persistence->loads, 1);
    // Nothing is applied before the stored state is in.
    EXPECT_TRUE(store->allObjects().isEmpty()); // nothing applied before the stored state is in
    persistence->gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return first.isReady() && second.isReady() && load.isReady(); }));
    EXPECT_EQ(persistence->loads, 1);
    EXPECT_EQ(store->allObjects(), QList<WorkspaceObject>{fx::object(2, t(2))});
    EXPECT_EQ(store->cursor(), 3);
    EXPECT_EQ(entries(store->outbox()), (QList<Entry>{{2, ChangeOp::upsert, 2}, {1, ChangeOp::delete_, 3}}));
    // The final save holds the merged state, not only the writes.
    EXPECT_EQ(*persistence->stored, store->snapshot());
}

// The first edit's save is held at the gate. The two edits made meanwhile are merged into one
// further save. mostRunning of 1 shows no two saves ever ran at once, and the last save holds the
// newest snapshot.
TEST(WorkspaceStore, SavesNeverOverlapAndTheNewestStateLandsLast) {
    auto persistence = std::make_shared<fx::MemoryPersistence>();
    auto store = WorkspaceStore::create(persistence);
    await(store->hydrate());
    persistence->holdSaves = true;
    std::vector<QCoro::Task<>> edits;
    edits.push_back(store->upsert(fx::object(1, t(1))));
    edits.push_back(store->upsert(fx::object(2, t(2))));
    edits.push_back(store->deleteObject(fx::id(1), t(3)));
    EXPECT_EQ(persistence->gate.pending(), 1);
    persistence->gate.release();
    settle();
    // The edits asked for while the first save was writing share one further save.
    EXPECT_EQ(persistence->gate.pending(), 1);
    // The second edit completes only when the save that contains it lands, after the second
    // release.
    EXPECT_FALSE(edits[1].isReady());
    persistence->gate.release();
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(edits.begin(), edits.end(), [](auto& e) { return e.isReady(); }); }));
    EXPECT_EQ(persistence->mostRunning, 1);
    EXPECT_EQ(persistence->saves, 2);
    EXPECT_EQ(*persistence->stored, store->snapshot());
}

// A failed save leaves memory intact and writes nothing. The next successful save writes both
// objects, not only the newest.
TEST(WorkspaceStore, AFailedSaveKeepsTheStateAndTheNextChangeSavesIt) {
    auto persistence = std::make_shared<fx::MemoryPersistence>();
    auto store = WorkspaceStore::create(persistence);
    persistence->failSaves = true;
    await(store->upsert(fx::object(1, t(1))));
    EXPECT_TRUE(store->object(fx::id(1)));
    EXPECT_FALSE(persistence->stored);
    persistence->failSaves = false;
    await(store->upsert(fx::object(2, t(1))));
    EXPECT_EQ(persistence->stored->objects.size(), 2);
}

// perform runs its closure against the current state and applies the Upserts it returns. Both
// calls queue behind the held load and run one after the other, so b sees a's brief and returns
// nothing.
TEST(WorkspaceStore, PerformFindsOrCreatesWithoutADuplicate) {
    auto persistence = std::make_shared<fx::MemoryPersistence>();
    persistence->holdLoads = true;
    auto store = WorkspaceStore::create(persistence);
    const auto findOrCreateBrief = [](int n) {
        return [n](const WorkspaceStore& s) {
            for (const auto& o : s.allObjects())
                if (o.kind == WorkspaceObjectKind::brief)
                    return WorkspaceStore::Upserts{};
            WorkspaceObject brief = fx::object(n, t(n));
            brief.kind = WorkspaceObjectKind::brief;
            return WorkspaceStore::Upserts{.objects = {brief}};
        };
    };
    // Both start before the store has loaded, as two overlapping saves of a new brief would.
    auto a = store->perform(findOrCreateBrief(1));
    auto b = store->perform(findOrCreateBrief(2));
    persistence->gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return a.isReady() && b.isReady(); }));
    EXPECT_EQ(store->allObjects().size(), 1);
    EXPECT_EQ(store->outbox().size(), 1);
    EXPECT_EQ(persistence->stored->objects.size(), 1);
    auto made = await(std::move(a));
    // perform resolves to the Upserts the closure returned, here the one created brief.
    EXPECT_EQ(made.objects.size(), 1);
    EXPECT_TRUE(await(std::move(b)).objects.isEmpty());
}

// forFile gives one store per resolved path: "/./sub/../" reaches the same file and returns the
// same store. An empty path gives a new store on each call. The store is not kept alive for the
// file: once the last owner lets go it is destroyed, and a later call creates another.
TEST(WorkspaceStore, OneStorePerSnapshotFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavrin-ws-local-A.json"));
    auto first = WorkspaceStore::forFile(path);
    EXPECT_EQ(WorkspaceStore::forFile(dir.path() + QStringLiteral("/./sub/../tavrin-ws-local-A.json")),
              first);
    EXPECT_NE(WorkspaceStore::forFile(dir.filePath(QStringLiteral("tavrin-ws-local-B.json"))), first);
    EXPECT_NE(WorkspaceStore::forFile(QString()), WorkspaceStore::forFile(QString()));
    std::weak_ptr<WorkspaceStore> old = first;
    first.reset();
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(WorkspaceStore::forFile(path));
}

// The last owner lets go while a save is writing: the save finishes, and a new owner of the same
// file meanwhile gets that very store, never a second one reading the file under the write.
TEST(WorkspaceStore, AStoreLivesUntilItsSaveHasLanded) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    auto store = WorkspaceStore::forFile(path);
    auto edit = store->upsert(fx::object(1, t(1)));
    WorkspaceStore* raw = store.get();
    store.reset();
    // While the save is still running, the same store comes back even though no test pointer owns
    // it.
    EXPECT_EQ(WorkspaceStore::forFile(path).get(), raw);
    ASSERT_TRUE(waitUntil([&] { return edit.isReady(); }));
    auto reopened = WorkspaceStore::forFile(path);
    await(reopened->hydrate());
    // A store opened after the save landed reads the written object from the file.
    EXPECT_EQ(reopened->allObjects(), QList<WorkspaceObject>{fx::object(1, t(1))});
}

// A snapshot written to a real file must read back the same state, outbox, tombstones and cursor
// after the store is gone.
TEST(WorkspaceStore, RestartGivesTheSameStateOutboxAndCursor) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavrin-ws-local-P.json"));
    WorkspaceSnapshot before;
    {
        auto store = WorkspaceStore::forFile(path);
        await(store->hydrate());
        WorkspaceObject ink = fx::object(1, t(1, 123));
        ink.kind = WorkspaceObjectKind::ink;
        // The explicit length keeps the NUL and 0xff bytes, so the file format must carry
        // arbitrary bytes in inkData.
        ink.inkData = QByteArray("{\"strokes\":[]}\x00\xff", 16);
        ink.anchors = {WorkspaceAnchor{.documentId = fx::id(50),
                                       .pageIndex = 2,
                                       .quads = {WorkspaceAnchor::quad(QRectF(0.1, 0.2, 0.3, 0.4))}}};
        await(store->upsert(ink));
        await(store->upsert(fx::object(2, t(2, 7))));
        await(store->upsert(fx::link(3, t(3, 999))));
        await(store->deleteObject(fx::id(4), t(4, 1)));
        // Drops object 2's upsert from the outbox; the remaining entries must survive the restart
        // in order.
        await(store->markPushed({Change::upsertOf(fx::object(2, t(2, 7)))}));
        // applyRemote does not save by itself, so persist() writes the pulled object and the new
        // cursor.
        store->applyRemote(Change::upsertOf(fx::object(5, t(5))));
        // 9007199254740993 is 2^53+1, which a double cannot hold exactly, so the cursor must
        // round-trip as an integer.
        store->setCursor(9'007'199'254'740'993);
        await(store->persist());
        before = store->snapshot();
    }
    auto reopened = WorkspaceStore::forFile(path);
    await(reopened->hydrate());
    const WorkspaceSnapshot after = reopened->snapshot();
    // Objects 1, 2 and 5. Id 4 is only a tombstone, and 3 is a link.
    EXPECT_EQ(reopened->state().objects.size(), 3);
    // Objects are compared as sets, so their order after reloading does not matter.
    EXPECT_EQ(QSet<WorkspaceObject>(after.objects.begin(), after.objects.end()),
              QSet<WorkspaceObject>(before.objects.begin(), before.objects.end()));
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.tombstones, before.tombstones);
    EXPECT_EQ(after.outbox, before.outbox);
    EXPECT_EQ(after.cursor, 9'007'199'254'740'993);
}

} // namespace

namespace {

// A save that fails keeps the state in memory, is reported once while it keeps failing, and is
// written again on the store's clock until the disk takes it.
TEST(WorkspaceStore, AFailedSaveIsReportedOnceAndRetriedUntilItLands) {
    auto persistence = std::make_shared<fx::MemoryPersistence>();
    // The manual clock lets the test fire the retry delay on demand instead of waiting.
    auto clock = std::make_shared<ManualClock>();
    auto store = WorkspaceStore::create(persistence);
    store->setClock(clock);
    QObject listener;
    int reports = 0;
    store->addSaveFailureListener(&listener, [&] { ++reports; });

    persistence->failSaves = true;
    await(store->upsert(fx::object(1, t(1))));
    ASSERT_TRUE(store->saveFailure());
    EXPECT_EQ(store->saveFailure()->description, QStringLiteral("disk full"));
    EXPECT_EQ(reports, 1);
    await(store->upsert(fx::object(2, t(1))));
    EXPECT_EQ(reports, 1) << "a failure that goes on is not reported again";
    EXPECT_EQ(store->allObjects().size(), 2) << "nothing in memory is dropped";
    // One retry waits, however many saves failed.
    EXPECT_EQ(clock->sleeperCount(), 1) << "one retry waits, however many saves failed";

    const int saves = persistence->saves;
    // Advancing by exactly the retry delay wakes the pending retry, which fails again and
    // schedules one more.
    clock->advance(WorkspaceStore::kSaveRetryDelay);
    ASSERT_TRUE(waitUntil([&] { return persistence->saves == saves + 1; }));
    EXPECT_TRUE(store->saveFailure()) << "still failing";
    ASSERT_TRUE(waitUntil([&] { return clock->sleeperCount() == 1; })) << "and tried again later";

    persistence->failSaves = false;
    clock->advance(WorkspaceStore::kSaveRetryDelay);
    ASSERT_TRUE(waitUntil([&] { return !store->saveFailure(); }));
    // The listener was called twice, once for the failure and once for the recovery.
    EXPECT_EQ(reports, 2) << "the recovery is reported";
    ASSERT_TRUE(persistence->stored);
    EXPECT_EQ(persistence->stored->objects.size(), 2);
    // Both upserts are still queued in the saved outbox.
    EXPECT_EQ(persistence->stored->outbox.size(), 2);
    EXPECT_EQ(clock->sleeperCount(), 0) << "no retry once saved";
}

} // namespace

namespace {

// Observers hear the id of every entity an operation changed, and nothing for a pulled change the
// rules refuse, so that they can update only what changed.
TEST(WorkspaceStore, ChangeListenersHearEachTouchedEntity) {
    using Step = std::function<QCoro::Task<>(WorkspaceStore&)>;
    // Wraps a synchronous call such as applyRemote into a Step whose task completes at once.
    const auto run = [](auto f) -> Step {
        return [f](WorkspaceStore& s) -> QCoro::Task<> {
            f(s);
            co_return;
        };
    };
    struct Case {
        const char* name;
        std::vector<Step> setUp;
        Step step;
        QList<QUuid> heard;
    };
    // A change whose entityId (4) differs from its payload object's id (3). Both ids are expected,
    // payload first.
    Change foreign = Change::upsertOf(fx::object(3, t(5)));
    foreign.entityId = fx::id(4);
    const std::vector<Case> cases = {
        {"local upsert", {}, [](WorkspaceStore& s) { return s.upsert(fx::object(1, t(1))); }, {fx::id(1)}},
        {"local link", {}, [](WorkspaceStore& s) { return s.upsert(fx::link(2, t(1))); }, {fx::id(2)}},
        {"local delete",
         {[](WorkspaceStore& s) {
             return s.upsert(fx::object(1, t(1)));
         }},
         [](WorkspaceStore& s) { return s.deleteObject(fx::id(1), t(2)); },
         {fx::id(1)}},
        {"upsert under a newer tombstone is refused",
         {[](WorkspaceStore& s) {
             return s.deleteObject(fx::id(1), t(5));
         }},
         [](WorkspaceStore& s) { return s.upsert(fx::object(1, t(4))); },
         {}},
        {"pulled upsert",
         {},
         run([](WorkspaceStore& s) { s.applyRemote(Change::upsertOf(fx::object(1, t(1)))); }),
         {fx::id(1)}},
        {"pulled upsert older than the stored value is refused",
         {[](WorkspaceStore& s) {
             return s.upsert(fx::object(1, t(5)));
         }},
         run([](WorkspaceStore& s) { s.applyRemote(Change::upsertOf(fx::object(1, t(4)))); }),
         {}},
        {"pulled delete",
         {},
         run([](WorkspaceStore& s) {
             s.applyRemote(Change::deletion(SyncEntityType::link, fx::id(2), t(1)));
         }),
         {fx::id(2)}},
        {"a payload under another id names both",
         {},
         run([foreign](WorkspaceStore& s) { s.applyRemote(foreign); }),
         {fx::id(3), fx::id(4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = WorkspaceStore::create();
        for (const Step& step : c.setUp)
            await(step(*store));
        QObject context;
        QList<QUuid> heard;
        // The listener is added after the setup steps, so only the step under test is heard.
        store->addChangeListener(&context, [&](QUuid id) { heard.append(id); });
        await(c.step(*store));
        EXPECT_EQ(heard, c.heard);
    }
}

// The first load reports every stored id, including the tombstoned one. A listener whose context
// object is destroyed before hydrate is never called.
TEST(WorkspaceStore, TheFirstLoadNamesEveryStoredEntityAndAGoneContextHearsNothing) {
    auto persistence = std::make_shared<fx::MemoryPersistence>();
    persistence->stored = WorkspaceSnapshot{
        .objects = {fx::object(1, t(1))}, .links = {fx::link(2, t(1))}, .tombstones = {{fx::id(3), t(1)}}};
    auto store = WorkspaceStore::create(persistence);
    QSet<QUuid> heard;
    int afterGone = 0;
    QObject context;
    store->addChangeListener(&context, [&](QUuid id) { heard.insert(id); });
    {
        QObject shortLived;
        store->addChangeListener(&shortLived, [&](QUuid) { ++afterGone; });
    }
    await(store->hydrate());
    EXPECT_EQ(heard, (QSet<QUuid>{fx::id(1), fx::id(2), fx::id(3)}));
    EXPECT_EQ(afterGone, 0);
}

} // namespace
