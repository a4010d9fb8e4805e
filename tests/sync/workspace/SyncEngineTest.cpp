/*
 * Drives SyncEngine against a WorkspaceStore and checks what one sync does: it pushes the outbox,
 * then pulls pages from the stored cursor, saving each page. Most tests build a Rig and read what
 * the transport recorded (pushes, pulls) and what the persistence saved. Other tests check
 * overlapping syncs, push and pull failures, edits made while a push is parked, and the engine
 * being destroyed mid-sync. FakeServerTransport and WireTransport show how refusals and
 * whole-second dates decide whether two stores converge.
 */
#include "sync/workspace/SyncEngine.h"

#include "AsyncTest.h"
#include "WorkspaceFixtures.h"
#include "sync/workspace/FakeServerTransport.h"
#include "sync/workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

namespace {

using fx::t;

// Members are initialised in declaration order, so the engine, declared last, gets a store and
// transport that already exist.
struct Rig {
    std::shared_ptr<fx::MemoryPersistence> persistence = std::make_shared<fx::MemoryPersistence>();
    std::shared_ptr<WorkspaceStore> store = WorkspaceStore::create(persistence);
    std::shared_ptr<fx::ScriptedTransport> transport = std::make_shared<fx::ScriptedTransport>();
    SyncEngine engine{fx::kProject, store, transport};
};

// A fixed failure value, so a test can check that sync() hands the transport's error back
// unchanged.
const TransportFailure kOffline = NetworkFailure{QNetworkReply::HostNotFoundError, QStringLiteral("offline")};

TEST(SyncEngine, EmptyOutboxPullsWithoutPushing) {
    Rig rig;
    rig.store->setCursor(7);
    auto outcome = await(rig.engine.sync());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, (SyncOutcome{0, 0}));
    EXPECT_TRUE(rig.transport->pushes.isEmpty());
    // With no reply queued, ScriptedTransport answers with an empty page at the given cursor and
    // no more to come, so exactly one pull, from 7, is made.
    EXPECT_EQ(rig.transport->pulls, QList<qint64>{7});
    EXPECT_EQ(rig.persistence->saves, 1); // the page's save, no markPushed
}

TEST(SyncEngine, PagesStoreTheirCursorAndStopWhenTheServerStalls) {
    const Change a = Change::upsertOf(fx::object(1, t(1)));
    const Change b = Change::upsertOf(fx::object(2, t(1)));
    struct Case {
        const char* name;
        qint64 cursor;
        std::vector<PullResult> pages;
        QList<qint64> pulls;
        qint64 cursorAfter;
        qint64 pulled;
    };
    // Each page is {changes, nextCursor, hasMore}. Another pull follows only when hasMore is set
    // and the cursor moved forward. From 3, a page ending at 5 with more leads to a pull at 5,
    // then {b, a} ends at 9: 1 + 2 = 3 pulled. A cursor that stays at 3 or falls to 2 stops after
    // the first page, and that cursor is still stored.
    const std::vector<Case> cases = {
        {"an empty page may move the cursor back", 10, {{{}, 4, false}}, {10}, 4, 0},
        {"more, but the cursor stands still", 3, {{{a}, 3, true}, {{b}, 9, false}}, {3}, 3, 1},
        {"more, and the cursor moves", 3, {{{a}, 5, true}, {{b, a}, 9, false}}, {3, 5}, 9, 3},
        {"more, with the cursor moving back", 3, {{{a}, 2, true}, {{b}, 9, false}}, {3}, 2, 1},
        {"three pages", 0, {{{a}, 1, true}, {{}, 2, true}, {{b}, 3, false}}, {0, 1, 2}, 3, 2},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.store->setCursor(c.cursor);
        for (const auto& page : c.pages)
            rig.transport->pullReplies.push_back(page);
        auto outcome = await(rig.engine.sync());
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(rig.transport->pulls, c.pulls) << c.name;
        EXPECT_EQ(outcome->pulled, c.pulled) << c.name;
        EXPECT_EQ(rig.store->cursor(), c.cursorAfter) << c.name;
        EXPECT_EQ(rig.persistence->stored->cursor, c.cursorAfter) << c.name;
        // One save per page, so the cursor on disk follows each page.
        EXPECT_EQ(rig.persistence->saves, int(c.pulls.size())) << c.name;
    }
}

TEST(SyncEngine, APushOfRefusedChangesStillEmptiesTheOutbox) {
    auto server = std::make_shared<FakeServerTransport>();
    // The server already holds a newer object 1 (t(9)), so the local t(5) edit of it will be
    // refused.
    await(server->push(fx::kProject, {Change::upsertOf(fx::object(1, t(9), QStringLiteral("server")))}));
    auto store = WorkspaceStore::create();
    await(store->upsert(fx::object(1, t(5), QStringLiteral("mine"))));
    await(store->upsert(fx::object(2, t(5))));
    SyncEngine engine(fx::kProject, store, server);
    auto outcome = await(engine.sync());
    ASSERT_TRUE(outcome);
    // Both pushed; the server refused object 1 and sends back its own value and our object 2.
    EXPECT_EQ(*outcome, (SyncOutcome{2, 2}));
    EXPECT_TRUE(store->outbox().isEmpty());
    EXPECT_EQ(store->object(fx::id(1))->text, QStringLiteral("server"));
    EXPECT_EQ(store->cursor(), 2);
    // Pulling back its own changes counts them but changes nothing.
    await(store->upsert(fx::object(3, t(6))));
    const WorkspaceState before = store->state();
    // One pushed, and the same change comes back in the pull, so the state compared below stays
    // equal.
    EXPECT_EQ(*await(engine.sync()), (SyncOutcome{1, 1}));
    EXPECT_EQ(store->state(), before);
}

TEST(SyncEngine, AnOverlappingSyncReturnsNothingAtOnce) {
    Rig rig;
    await(rig.store->upsert(fx::object(1, t(1))));
    // The push parks at the gate, so the first sync is still running when the second starts.
    rig.transport->hold = true;
    auto first = rig.engine.sync();
    EXPECT_TRUE(rig.engine.isSyncing());
    auto second = rig.engine.sync();
    ASSERT_TRUE(second.isReady());
    // The overlapping call completes at once with nothing pushed or pulled and makes no transport
    // call of its own.
    EXPECT_EQ(*await(std::move(second)), (SyncOutcome{0, 0}));
    EXPECT_EQ(rig.transport->pushes.size(), 1);
    EXPECT_TRUE(rig.transport->pulls.isEmpty());
    // Clearing hold before releasing lets the pull that follows run without parking at the gate
    // again.
    rig.transport->hold = false;
    rig.transport->gate.releaseAll();
    // The rest of the first sync may run after the release returns, so the test polls rather than
    // checking at once.
    ASSERT_TRUE(waitUntil([&] { return first.isReady(); }));
    EXPECT_EQ(*await(std::move(first)), (SyncOutcome{1, 0}));
    EXPECT_FALSE(rig.engine.isSyncing());
}

TEST(SyncEngine, APushFailureLeavesEverythingForTheNextSync) {
    Rig rig;
    await(rig.store->upsert(fx::object(1, t(1))));
    rig.store->setCursor(4);
    const QList<Change> outbox = rig.store->outbox();
    // Only the push fails; the retry below finds the queue empty and gets the default success.
    rig.transport->pushReplies.push_back(kOffline);
    auto failed = await(rig.engine.sync());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), kOffline);
    EXPECT_FALSE(rig.engine.isSyncing());
    EXPECT_EQ(rig.store->outbox(), outbox);
    EXPECT_EQ(rig.store->cursor(), 4);
    EXPECT_TRUE(rig.transport->pulls.isEmpty());
    EXPECT_EQ(*await(rig.engine.sync()), (SyncOutcome{1, 0}));
    // The retry sends the same outbox again, since the failed sync left it in place.
    EXPECT_EQ(rig.transport->pushes, (QList<QList<Change>>{outbox, outbox}));
    EXPECT_TRUE(rig.store->outbox().isEmpty());
}

TEST(SyncEngine, APullFailureKeepsThePushAndTheEarlierPages) {
    Rig rig;
    await(rig.store->upsert(fx::object(1, t(1))));
    // The first page has more to come and moves the cursor to 5; the second pull then fails.
    rig.transport->pullReplies.push_back(PullResult{{Change::upsertOf(fx::object(2, t(1)))}, 5, true});
    rig.transport->pullReplies.push_back(
        TransportFailure(SyncTransportError::server(500, QStringLiteral("boom"))));
    auto failed = await(rig.engine.sync());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), TransportFailure(SyncTransportError::server(500, QStringLiteral("boom"))));
    EXPECT_FALSE(rig.engine.isSyncing());
    EXPECT_TRUE(rig.store->outbox().isEmpty());
    EXPECT_TRUE(rig.store->object(fx::id(2)));
    // The push result and the first page were already saved before the failure, so the stored
    // cursor is 5 and the stored outbox is empty.
    EXPECT_EQ(rig.persistence->stored->cursor, 5);
    EXPECT_TRUE(rig.persistence->stored->outbox.isEmpty());
}

TEST(SyncEngine, AnEditDuringThePushStaysQueued) {
    Rig rig;
    await(rig.store->upsert(fx::object(1, t(1))));
    await(rig.store->upsert(fx::object(2, t(1))));
    rig.transport->hold = true;
    auto sync = rig.engine.sync();
    // These edits land while the push is parked, after the outbox was handed to the transport.
    auto edit = rig.store->upsert(fx::object(1, t(2), QStringLiteral("edited")));
    auto added = rig.store->upsert(fx::object(3, t(2)));
    rig.transport->hold = false;
    rig.transport->gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return sync.isReady() && edit.isReady() && added.isReady(); }));
    EXPECT_EQ(*await(std::move(sync)), (SyncOutcome{2, 0}));
    // Only the pushed changes leave the outbox; the later upsert of object 1 and the new object 3
    // stay queued.
    EXPECT_EQ(rig.store->outbox(),
              (QList<Change>{Change::upsertOf(fx::object(1, t(2), QStringLiteral("edited"))),
                             Change::upsertOf(fx::object(3, t(2)))}));
}

TEST(SyncEngine, SyncStartsFromTheStoredOutboxAndCursor) {
    Rig rig;
    const Change stored = Change::upsertOf(fx::object(1, t(1)));
    // Set before the store is used, so the engine's sync must load this snapshot to find its
    // outbox and cursor.
    rig.persistence->stored =
        WorkspaceSnapshot{.objects = {fx::object(1, t(1))}, .outbox = {stored}, .cursor = 8};
    auto outcome = await(rig.engine.sync());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(rig.transport->pushes, QList<QList<Change>>{{stored}});
    EXPECT_EQ(rig.transport->pulls, QList<qint64>{8});
    EXPECT_EQ(rig.store->allObjects().size(), 1);
}

TEST(SyncEngine, TheEngineMayGoWhileItsSyncRuns) {
    auto rig = std::make_unique<Rig>();
    await(rig->store->upsert(fx::object(1, t(1))));
    rig->transport->hold = true;
    // These copies keep the transport and store alive after the Rig and its engine are destroyed.
    auto transport = rig->transport;
    auto store = rig->store;
    auto sync = rig->engine.sync();
    rig.reset();
    transport->hold = false;
    transport->gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return sync.isReady(); }));
    // The running sync still completes its push and clears the store's outbox after the engine is
    // gone.
    EXPECT_EQ(*await(std::move(sync)), (SyncOutcome{1, 0}));
    EXPECT_TRUE(store->outbox().isEmpty());
}

// A server behind the sync endpoint: changes cross the wire in its date form, whole seconds.
class WireTransport final : public SyncTransport {
public:
    explicit WireTransport(std::shared_ptr<FakeServerTransport> server) : m_server(std::move(server)) {}
    QCoro::Task<Result<PushResult, TransportFailure>> push(QUuid project, QList<Change> changes) override {
        co_return co_await m_server->push(project, overTheWire(changes));
    }
    QCoro::Task<Result<PullResult, TransportFailure>> pull(QUuid project, qint64 since) override {
        // The page is read through -> without checking for a failure.
        auto page = co_await m_server->pull(project, since);
        page->changes = overTheWire(page->changes);
        co_return page;
    }

private:
    // Encodes the changes to JSON with second-resolution dates and decodes them back, so
    // milliseconds are lost in both directions.
    static QList<Change> overTheWire(const QList<Change>& changes) {
        return *decodeChanges(toJson(changes, DateCoding::Iso8601Seconds), DateCoding::Iso8601Seconds);
    }
    std::shared_ptr<FakeServerTransport> m_server;
};

// Why an edit in the same whole second as the object's previous change must move its time on to
// the previous time plus one second: the server refuses a change that is not strictly newer, and
// the engine drops the refused change from the outbox for good.
TEST(SyncEngine, TwoEditsInOneSecondConvergeOnlyWhenTheSecondIsBumped) {
    struct Case {
        const char* name;
        bool wire;
        int secondEditAfterMs;
        bool bump;
        bool converges;
    };
    const std::vector<Case> cases = {
        {"same instant", false, 0, false, false},      {"same instant, bumped", false, 0, true, true},
        {"same wire second", true, 500, false, false}, {"same wire second, bumped", true, 500, true, true},
        {"next second", true, 1000, false, true},
    };
    for (const auto& c : cases) {
        auto server = std::make_shared<FakeServerTransport>();
        std::shared_ptr<SyncTransport> transport =
            c.wire ? std::shared_ptr<SyncTransport>(std::make_shared<WireTransport>(server)) : server;
        auto mine = WorkspaceStore::create(), theirs = WorkspaceStore::create();
        SyncEngine myEngine(fx::kProject, mine, transport), theirEngine(fx::kProject, theirs, transport);

        // A time 200 ms into second 0 leaves room for a later edit within the same second.
        WorkspaceObject card = fx::object(1, t(0, 200), QStringLiteral("first"));
        await(mine->upsert(card));
        ASSERT_TRUE(await(myEngine.sync()));
        const QDateTime previous = card.updatedAt;
        const QDateTime now = previous.addMSecs(c.secondEditAfterMs);
        // With 500 ms, now is t(0, 700), still second 0, so a bump sets t(1, 200). With 1000 ms,
        // now is t(1, 200) and is used as it is. With 0 ms, now equals previous.
        const bool sameSecond = now.toSecsSinceEpoch() <= previous.toSecsSinceEpoch();
        card.updatedAt = c.bump && sameSecond ? previous.addSecs(1) : now;
        card.text = QStringLiteral("second");
        card.version = 2;
        await(mine->upsert(card));
        ASSERT_TRUE(await(myEngine.sync()));
        // The second store starts empty and learns the object only by pulling from the shared
        // server.
        ASSERT_TRUE(await(theirEngine.sync()));

        EXPECT_TRUE(mine->outbox().isEmpty()) << c.name;
        // Locally the edit always stands and the outbox is empty, even when the server refused it;
        // only the other store and the server show whether the edit got through.
        EXPECT_EQ(mine->object(fx::id(1))->text, QStringLiteral("second")) << c.name;
        EXPECT_EQ(theirs->object(fx::id(1))->text == QStringLiteral("second"), c.converges) << c.name;
        EXPECT_EQ(server->state().objects.value(fx::id(1)).text == QStringLiteral("second"), c.converges)
            << c.name;
    }
}

} // namespace
