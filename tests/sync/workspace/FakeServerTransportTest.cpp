/*
 * Checks FakeServerTransport's rules for pushes and pulls. Each accepted change gets the next
 * sequence number in the log. A change no newer than the server's copy or tombstone is refused and
 * numbered nothing. A pull returns the log after a cursor in one page. The push and pull helpers
 * await the coroutine and fall back to empty results, so a failed call shows as a test failure
 * rather than a crash.
 */
#include "sync/workspace/FakeServerTransport.h"

#include "AsyncTest.h"
#include "WorkspaceFixtures.h"

#include <gtest/gtest.h>

namespace {

using fx::t;

PushResult push(FakeServerTransport& server, QList<Change> changes) {
    auto r = await(server.push(fx::kProject, std::move(changes)));
    EXPECT_TRUE(r);
    return r ? *r : PushResult{};
}

PullResult pull(FakeServerTransport& server, qint64 since) {
    auto r = await(server.pull(fx::kProject, since));
    EXPECT_TRUE(r);
    return r ? *r : PullResult{};
}

// The first push takes seq 1. Of the next three, object 2 at t(9) is older than the stored t(10)
// and is refused, so the other two take seq 2 and 3 and nextCursor is 3.
TEST(FakeServerTransport, RefusedChangesTakeNoNumber) {
    FakeServerTransport server;
    push(server, {Change::upsertOf(fx::object(2, t(10)))});
    const PushResult r =
        push(server, {Change::upsertOf(fx::object(1, t(1))), Change::upsertOf(fx::object(2, t(9))),
                      Change::upsertOf(fx::link(3, t(1)))});
    EXPECT_EQ(r.nextCursor, 3);
    EXPECT_EQ(r.acceptedEntityIds, (QSet<QUuid>{fx::id(1), fx::id(3)}));
    ASSERT_EQ(server.log().size(), 3);
    EXPECT_EQ(server.log()[1].seq, 2);
    EXPECT_EQ(server.log()[1].change.entityId, fx::id(1));
    EXPECT_EQ(server.log()[2].seq, 3);
    EXPECT_EQ(server.log()[2].change.seq, 3);
    EXPECT_EQ(server.state().objects.value(fx::id(2)).updatedAt, t(10));
}

// Within one push, the t(4) upsert is judged against the t(5) copy accepted just before it and is
// refused, so only two entries are logged.
TEST(FakeServerTransport, ChangesOfOnePushAreJudgedInTurn) {
    FakeServerTransport server;
    const PushResult r =
        push(server, {Change::upsertOf(fx::object(1, t(5))), Change::upsertOf(fx::object(1, t(4))),
                      Change::upsertOf(fx::object(1, t(6), QStringLiteral("newer")))});
    EXPECT_EQ(server.log().size(), 2);
    EXPECT_EQ(r.acceptedEntityIds, QSet<QUuid>{fx::id(1)});
    EXPECT_EQ(server.state().objects.value(fx::id(1)).text, QStringLiteral("newer"));
}

TEST(FakeServerTransport, PullReturnsTheLogAfterTheCursorInOnePage) {
    FakeServerTransport server;
    push(server, {Change::upsertOf(fx::object(1, t(1))), Change::upsertOf(fx::object(2, t(1))),
                  Change::deletion(SyncEntityType::object, fx::id(1), t(2))});
    struct Case {
        qint64 since;
        QList<qint64> seqs;
        qint64 nextCursor;
    };
    // A since below zero behaves like 0. A since past the end returns no changes and echoes since
    // as nextCursor, as the case of 40 shows.
    for (const Case& c :
         std::vector<Case>{{0, {1, 2, 3}, 3}, {-7, {1, 2, 3}, 3}, {2, {3}, 3}, {3, {}, 3}, {40, {}, 40}}) {
        const PullResult page = pull(server, c.since);
        QList<qint64> seqs;
        for (const auto& change : page.changes)
            seqs.append(change.seq.value_or(-1));
        EXPECT_EQ(seqs, c.seqs) << c.since;
        EXPECT_EQ(page.nextCursor, c.nextCursor) << c.since;
        EXPECT_FALSE(page.hasMore);
    }
}

TEST(FakeServerTransport, DeleteOfAnUnknownEntityIsAcceptedAndBlocksOlderUpserts) {
    FakeServerTransport server;
    EXPECT_EQ(push(server, {Change::deletion(SyncEntityType::link, fx::id(4), t(5))}).acceptedEntityIds,
              QSet<QUuid>{fx::id(4)});
    EXPECT_EQ(server.state().tombstones.value(fx::id(4)), t(5));
    // An upsert at the tombstone's own time t(5) is refused, as is an older one. Only the later
    // t(6) is accepted; it takes seq 2 and clears the tombstone.
    EXPECT_TRUE(push(server, {Change::upsertOf(fx::link(4, t(5))), Change::upsertOf(fx::link(4, t(4)))})
                    .acceptedEntityIds.isEmpty());
    EXPECT_EQ(push(server, {Change::upsertOf(fx::link(4, t(6)))}).nextCursor, 2);
    EXPECT_FALSE(server.state().tombstones.contains(fx::id(4)));
}

} // namespace
