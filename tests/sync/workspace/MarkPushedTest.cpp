/*
 * Checks which outbox entries WorkspaceStore::markPushed drops. Each case enqueues its outbox into
 * a fresh store, awaits markPushed with the pushed list, and then compares what remains, in order,
 * with what is expected.
 */
#include "AsyncTest.h"
#include "WorkspaceFixtures.h"
#include "sync/workspace/WorkspaceStore.h"

#include <gtest/gtest.h>

namespace {

using fx::t;

// Changes from this helper with the same entity and time differ only when their text does, as in
// the same-second edit case.
Change upsert(int n, int at, QString text = QStringLiteral("text")) {
    return Change::upsertOf(fx::object(n, t(at), std::move(text)));
}

// An outbox entry is dropped only when a pushed change equals it in everything; an entry of the
// same entity that differs in any part stays, wherever it stands in either list.
TEST(MarkPushed, DropsOnlyEntriesEqualToAPushedChange) {
    const struct {
        const char* name;
        QList<Change> outbox;
        QList<Change> pushed;
        QList<Change> left;
    } cases[] = {
        {"all pushed", {upsert(1, 1), upsert(2, 1)}, {upsert(1, 1), upsert(2, 1)}, {}},
        {"pushed in another order",
         {upsert(1, 1), upsert(2, 1), upsert(3, 1)},
         {upsert(3, 1), upsert(1, 1)},
         {upsert(2, 1)}},
        {"edited later", {upsert(1, 2)}, {upsert(1, 1)}, {upsert(1, 2)}},
        {"edited in the same second",
         {upsert(1, 1, QStringLiteral("again"))},
         {upsert(1, 1)},
         {upsert(1, 1, QStringLiteral("again"))}},
        {"deleted in the same second",
         {Change::deletion(SyncEntityType::object, fx::id(1), t(1))},
         {upsert(1, 1)},
         {Change::deletion(SyncEntityType::object, fx::id(1), t(1))}},
        {"a link of the same id",
         {Change::upsertOf(fx::link(1, t(1)))},
         {upsert(1, 1)},
         {Change::upsertOf(fx::link(1, t(1)))}},
        {"one entity pushed twice", {upsert(1, 2)}, {upsert(1, 1), upsert(1, 2)}, {}},
        {"pushed but no longer queued", {upsert(2, 1)}, {upsert(1, 1)}, {upsert(2, 1)}},
    };
    // Each case starts from a new, empty store, so no entry from an earlier case is left in its
    // outbox.
    for (const auto& c : cases) {
        auto store = WorkspaceStore::create();
        for (const Change& change : c.outbox)
            store->enqueue(change);
        // The outbox is read only once the task returned by markPushed has finished.
        await(store->markPushed(c.pushed));
        EXPECT_EQ(store->outbox(), c.left) << c.name;
    }
}

} // namespace
