#include "AsyncTest.h"
#include "WorkspaceFixtures.h"
#include "sync/workspace/FakeServerTransport.h"
#include "sync/workspace/WorkspaceState.h"
#include "sync/workspace/WorkspaceStore.h"

#include <gtest/gtest.h>

namespace {

using fx::t;

// One entity (object 1 unless said otherwise) before and after one remote change.
struct Case {
    const char* name;
    std::optional<int> storedAt;    // object 1 stored with this updatedAt
    std::optional<int> tombstoneAt; // tombstone of id 1
    Change change;
    bool applied;
    std::optional<int> storedAfter; // updatedAt of what is stored under id 1 afterwards
    std::optional<int> tombstoneAfter;
    // A device takes a pulled upsert at the stored time (the server's winner of that second).
    bool pulledTie = false;
};

Change upsertAt(int at, int payloadTime = -1, int payloadId = 1) {
    Change c = Change::upsertOf(fx::object(payloadId, t(payloadTime < 0 ? at : payloadTime)));
    c.entityId = fx::id(1);
    c.at = t(at);
    return c;
}
Change deleteAt(int at) {
    return Change::deletion(SyncEntityType::object, fx::id(1), t(at));
}
Change withoutPayload(Change c) {
    c.object.reset();
    return c;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"upsert into nothing", {}, {}, upsertAt(5), true, 5, {}},
        {"upsert at the stored time loses", 5, {}, upsertAt(5, 9), false, 5, {}, true},
        {"upsert one second later wins", 5, {}, upsertAt(6), true, 6, {}},
        {"older upsert loses", 5, {}, upsertAt(4), false, 5, {}},
        {"upsert at the tombstone's time loses", {}, 5, upsertAt(5), false, {}, 5},
        {"upsert before the tombstone loses", {}, 5, upsertAt(4), false, {}, 5},
        {"later upsert resurrects", {}, 5, upsertAt(6), true, 6, {}},
        {"upsert without payload changes nothing", {}, {}, withoutPayload(upsertAt(5)), false, {}, {}},
        {"the change's time counts, not the payload's", 5, {}, upsertAt(6, 1), true, 1, {}},
        {"delete at the stored time wins", 5, {}, deleteAt(5), true, {}, 5},
        {"older delete changes nothing, not even tombstones", 5, {}, deleteAt(4), false, 5, {}},
        {"later delete", 5, {}, deleteAt(6), true, {}, 6},
        {"delete older than the tombstone keeps the later one", 2, 8, deleteAt(3), true, {}, 8},
        {"delete of nothing records its tombstone", {}, {}, deleteAt(3), true, {}, 3},
        {"delete moves an earlier tombstone forward", {}, 2, deleteAt(3), true, {}, 3},
        {"delete at the tombstone's time", {}, 5, deleteAt(5), true, {}, 5},
    };
    return all;
}

WorkspaceSnapshot before(const Case& c) {
    WorkspaceSnapshot s;
    if (c.storedAt)
        s.objects.append(fx::object(1, t(*c.storedAt), QStringLiteral("stored")));
    if (c.tombstoneAt)
        s.tombstones.insert(fx::id(1), t(*c.tombstoneAt));
    return s;
}

void expectAfter(const Case& c, const WorkspaceState& state, bool pulled = false) {
    const auto stored = state.objects.value(fx::id(1));
    EXPECT_EQ(state.objects.contains(fx::id(1)), c.storedAfter.has_value()) << c.name;
    if (c.storedAfter && state.objects.contains(fx::id(1))) {
        const bool replaced = pulled && c.pulledTie;
        EXPECT_EQ(stored.updatedAt, replaced ? c.change.object->updatedAt : t(*c.storedAfter)) << c.name;
    }
    EXPECT_EQ(state.tombstones.contains(fx::id(1)), c.tombstoneAfter.has_value()) << c.name;
    if (c.tombstoneAfter && state.tombstones.contains(fx::id(1))) {
        EXPECT_EQ(state.tombstones.value(fx::id(1)), t(*c.tombstoneAfter)) << c.name;
    }
}

TEST(LastWriterWins, RuleTable) {
    for (const Case& c : cases()) {
        WorkspaceState state;
        const WorkspaceSnapshot s = before(c);
        for (const auto& o : s.objects)
            state.objects.insert(o.id, o);
        state.tombstones = s.tombstones;
        EXPECT_EQ(state.applyRemote(c.change), c.applied) << c.name;
        expectAfter(c, state);
        // A second application leaves the state as the first left it.
        const WorkspaceState once = state;
        state.applyRemote(c.change);
        EXPECT_EQ(state, once) << c.name;
    }
}

// The store applies the same rule to pulled changes, except that a pulled upsert wins a tie; it
// leaves its outbox alone and saves nothing. A change alone and a page of one agree.
TEST(LastWriterWins, StoreAppliesTheRuleWithoutTouchingItsOutbox) {
    for (const bool asPage : {false, true}) {
        for (const Case& c : cases()) {
            auto persistence = std::make_shared<fx::MemoryPersistence>();
            WorkspaceSnapshot s = before(c);
            const Change pending = Change::upsertOf(fx::object(1, t(1), QStringLiteral("local")));
            s.outbox = {pending};
            persistence->stored = s;
            auto store = WorkspaceStore::create(persistence);
            await(store->hydrate());
            if (asPage)
                store->applyRemote(QList<Change>{c.change});
            else
                store->applyRemote(c.change);
            expectAfter(c, store->state(), true);
            EXPECT_EQ(store->outbox(), QList<Change>{pending}) << c.name;
            EXPECT_EQ(persistence->saves, 0) << c.name;
        }
    }
}

// A page is applied in its order: each change meets what the ones before it left, and listeners
// hear of each, as when they come one by one.
TEST(LastWriterWins, APulledPageAppliesItsChangesInOrder) {
    const Change linkAt4 = Change::upsertOf(fx::link(2, t(4)));
    const struct {
        const char* name;
        QList<Change> page;
    } cases[] = {
        {"upsert, delete, later upsert", {upsertAt(5), deleteAt(6), upsertAt(7)}},
        {"delete, then an upsert before it", {deleteAt(6), upsertAt(5)}},
        {"upsert, then the same second again", {upsertAt(5), upsertAt(5, 9)}},
        {"a link beside an object that goes", {linkAt4, upsertAt(3), deleteAt(4)}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        QObject context;
        auto asPage = WorkspaceStore::create();
        QList<QUuid> heardOfPage;
        asPage->addChangeListener(&context, [&heardOfPage](QUuid id) { heardOfPage.append(id); });
        asPage->applyRemote(c.page);
        auto oneByOne = WorkspaceStore::create();
        QList<QUuid> heardOneByOne;
        oneByOne->addChangeListener(&context, [&heardOneByOne](QUuid id) { heardOneByOne.append(id); });
        for (const Change& change : c.page)
            oneByOne->applyRemote(change);
        EXPECT_EQ(asPage->state(), oneByOne->state()) << c.name;
        EXPECT_EQ(heardOfPage, heardOneByOne) << c.name;
        EXPECT_EQ(heardOfPage.isEmpty(), c.page.isEmpty()) << c.name;
    }
}

// Every replica compares whole seconds, the wire's precision: a stored time with milliseconds (a
// snapshot written before stamps were whole seconds) ties with the second the server holds.
TEST(LastWriterWins, TimesCompareInWholeSeconds) {
    WorkspaceState device;
    device.objects.insert(fx::id(1), fx::object(1, t(5, 286), QStringLiteral("mine")));
    Change theirs = Change::upsertOf(fx::object(1, t(5), QStringLiteral("theirs")));
    WorkspaceState server = device;
    EXPECT_FALSE(server.applyRemote(theirs));
    EXPECT_TRUE(device.applyPulled(theirs));
    EXPECT_EQ(device.objects.value(fx::id(1)).text, QStringLiteral("theirs"));

    WorkspaceState held;
    held.objects.insert(fx::id(1), fx::object(1, t(5, 2)));
    EXPECT_TRUE(held.applyPulled(Change::deletion(SyncEntityType::object, fx::id(1), t(5))));
    EXPECT_FALSE(held.objects.contains(fx::id(1)));
    EXPECT_FALSE(held.applyPulled(Change::upsertOf(fx::object(1, t(5, 900)))));
}

TEST(LastWriterWins, GateAndDeleteUseTheEntityIdUpsertUsesThePayloadId) {
    WorkspaceState state;
    state.tombstones.insert(fx::id(1), t(9));
    // The gate looks at the entity id: a payload of another id is refused while id 1's tombstone
    // is as new.
    EXPECT_FALSE(state.applyRemote(upsertAt(5, 5, 2)));
    EXPECT_FALSE(state.objects.contains(fx::id(2)));
    // Past the gate, the payload is stored under its own id; id 1's tombstone stays.
    EXPECT_TRUE(state.applyRemote(upsertAt(10, 10, 2)));
    EXPECT_TRUE(state.objects.contains(fx::id(2)));
    EXPECT_FALSE(state.objects.contains(fx::id(1)));
    EXPECT_TRUE(state.tombstones.contains(fx::id(1)));

    // A link change uses the links map and its own payload.
    WorkspaceState links;
    EXPECT_TRUE(links.applyRemote(Change::upsertOf(fx::link(3, t(5)))));
    EXPECT_FALSE(links.applyRemote(Change::upsertOf(fx::link(3, t(5)))));
    Change linkWithObjectPayload = Change::upsertOf(fx::link(4, t(5)));
    linkWithObjectPayload.link.reset();
    linkWithObjectPayload.object = fx::object(4, t(5));
    EXPECT_FALSE(links.applyRemote(linkWithObjectPayload));
    EXPECT_TRUE(links.applyRemote(Change::deletion(SyncEntityType::link, fx::id(3), t(6))));
    EXPECT_TRUE(links.links.isEmpty());
    EXPECT_TRUE(links.objects.isEmpty());
}

} // namespace
