#include "sync/workspace/Outbox.h"

#include "WorkspaceFixtures.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// What an outbox must hold: one change per entity, in the order of each entity's last put.
struct ModelOutbox {
    QList<Change> changes;

    void put(const Change& change) {
        remove(change.entityId);
        changes.append(change);
    }
    bool remove(QUuid id) {
        return changes.removeIf([&](const Change& c) { return c.entityId == id; }) > 0;
    }
};

Change changeOf(int entity, int step) {
    return Change::upsertOf(fx::object(entity, fx::t(step), QStringLiteral("step %1").arg(step)));
}

} // namespace

// Long runs of puts and removals, as an edit session or a journal replay makes them, so that the
// outbox closes its holes many times over (in place, or into smaller memory once mostly emptied):
// after every step it holds what the model holds, in the model's order, and finds each change.
TEST(Outbox, KeepsTheLastChangeOfEachEntityInOrderThroughEveryCompaction) {
    const struct {
        const char* name;
        int entities;
        int steps;
        int removeOneIn; // 0: never
        int reservedFirst;
    } cases[] = {
        {"replaces among few entities", 5, 2'000, 0, 0},
        {"replaces among many entities", 300, 6'000, 0, 0},
        {"puts and removals", 200, 6'000, 3, 0},
        {"mostly removals: empties and refills", 100, 6'000, 1, 0},
        {"reserved before putting", 300, 3'000, 5, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRandomGenerator random(1234);
        Outbox outbox;
        outbox.reserve(c.reservedFirst);
        ModelOutbox model;
        for (int step = 0; step < c.steps; ++step) {
            const int entity = 1 + int(random.bounded(c.entities));
            if (c.removeOneIn > 0 && random.bounded(c.removeOneIn + 1) == 0) {
                ASSERT_EQ(outbox.remove(fx::id(entity)), model.remove(fx::id(entity))) << "step " << step;
            } else {
                const Change change = changeOf(entity, step);
                outbox.put(change);
                model.put(change);
            }
            ASSERT_EQ(outbox.size(), model.changes.size()) << "step " << step;
            // The whole list now and then: building it is O(n).
            if (step % 97 == 0 || step + 1 == c.steps) {
                ASSERT_EQ(outbox.list(), model.changes) << "step " << step;
            }
        }
        for (const Change& change : model.changes) {
            const Change* found = outbox.find(change.entityId);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, change);
        }
        EXPECT_EQ(outbox.find(fx::id(c.entities + 1)), nullptr);
    }
}
