/*
 * Checks the rules for edit and deletion times, then applies one table of controller edits to a
 * fresh workspace each. editTime must give a time strictly newer than the previous one in whole
 * seconds, while deletionTime need only be no older than the entity. The table pairs each edit
 * with a check of its effect. Every edit must raise the version by one, stamp the clock's time and
 * queue one change. An unknown id must leave objects, outbox and change count as they were, and a
 * version at its limit must not overflow.
 */
#include "WorkspaceTestSupport.h"
#include "workspace/EditTime.h"

#include <functional>
#include <limits>

namespace {

// Builds a UTC time on one fixed day, so the cases differ only in time of day.
QDateTime at(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2026, 1, 1), QTime(h, m, s, ms), Qt::UTC);
}

struct EditTimeCase {
    const char* name;
    QDateTime previous;
    QDateTime now;
    QDateTime expected;
};

// The result is now truncated to the second when that second is later than the previous one:
// 10:00:05 stays 10:00:05, and 10:00:03.700 becomes 10:00:03. Otherwise it is the previous time's
// second plus one: 10:00:00.900 after 10:00:00.200 gives 10:00:01, and a clock set back to
// 10:00:02 after 10:00:05 gives 10:00:06.
TEST(EditTime, StrictlyNewerInWholeSeconds) {
    const EditTimeCase cases[] = {
        {"a later second takes now", at(10, 0, 0, 200), at(10, 0, 5), at(10, 0, 5)},
        {"same second, later millisecond", at(10, 0, 0, 200), at(10, 0, 0, 900), at(10, 0, 1)},
        {"the fraction of now is dropped", at(10, 0, 0, 200), at(10, 0, 3, 700), at(10, 0, 3)},
        {"identical time", at(10, 0, 0), at(10, 0, 0), at(10, 0, 1)},
        {"next second by a millisecond", at(10, 0, 0, 999), at(10, 0, 1, 0), at(10, 0, 1, 0)},
        {"clock set back", at(10, 0, 5), at(10, 0, 2), at(10, 0, 6)},
        {"no previous time", QDateTime(), at(10, 0, 2, 500), at(10, 0, 2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editTime(c.previous, c.now), c.expected) << c.name;
}

// The later of the two times, truncated to the second: 10:00:08.002 against 10:00:08.001 gives
// 10:00:08. An equal second is not bumped, and with no entity time the result is now.
TEST(EditTime, DeletionNeverBeforeTheEntity) {
    EXPECT_EQ(deletionTime(at(10, 0, 9), at(10, 0, 8)), at(10, 0, 9));
    EXPECT_EQ(deletionTime(at(10, 0, 8, 2), at(10, 0, 8, 1)), at(10, 0, 8));
    EXPECT_EQ(deletionTime(at(10, 0, 1), at(10, 0, 8)), at(10, 0, 8));
    EXPECT_EQ(deletionTime(std::nullopt, at(10, 0, 8)), at(10, 0, 8));
}

using Edit = std::function<QCoro::Task<>(WorkspaceController&, QUuid)>;
using Check = std::function<void(const WorkspaceObject&)>;

struct EditCase {
    const char* name;
    Edit edit;
    Check check;
};

// The card these edits target is created with two page anchors, so removing index 0 leaves one,
// and index 0 still has an anchor to label; extra is page 7 of the given document.
std::vector<EditCase> editCases(QUuid doc) {
    const WorkspaceAnchor extra{.documentId = doc, .pageIndex = 7};
    return {
        {"updateNoteText",
         [](WorkspaceController& c, QUuid id) { return c.updateNoteText(id, QStringLiteral("new")); },
         [](const WorkspaceObject& o) {
             EXPECT_EQ(o.text, QStringLiteral("new"));
         }},
        {"setCommentInk",
         [](WorkspaceController& c, QUuid id) { return c.setCommentInk(id, QByteArray("ink")); },
         [](const WorkspaceObject& o) {
             EXPECT_EQ(o.inkData, QByteArray("ink"));
         }},
        {"moveNote",
         [](WorkspaceController& c, QUuid id) {
             return c.moveNote(id, CanvasRect{1, 2, 3, 4});
         },
         [](const WorkspaceObject& o) {
             EXPECT_EQ(o.canvas, (CanvasRect{1, 2, 3, 4}));
         }},
        {"renameBookmark",
         [](WorkspaceController& c, QUuid id) { return c.renameBookmark(id, QStringLiteral("t")); },
         [](const WorkspaceObject& o) {
             EXPECT_EQ(o.text, QStringLiteral("t"));
         }},
        {"addSource", [extra](WorkspaceController& c, QUuid id) { return c.addSource(id, extra); },
         [extra](const WorkspaceObject& o) {
             EXPECT_EQ(o.anchors.last(), extra);
         }},
        {"removeSource", [](WorkspaceController& c, QUuid id) { return c.removeSource(id, 0); },
         [](const WorkspaceObject& o) {
             EXPECT_EQ(o.anchors.size(), 1);
         }},
        {"setSourceLabel",
         [](WorkspaceController& c, QUuid id) { return c.setSourceLabel(id, 0, QStringLiteral("supports")); },
         [](const WorkspaceObject& o) {
             EXPECT_EQ(o.anchors[0].label, QStringLiteral("supports"));
         }},
    };
}

class EditRule : public WorkspaceTest {};

TEST_F(EditRule, EveryEditStampsTimeAndVersionAndQueuesOneChange) {
    for (const auto& c : editCases(docA)) {
        SCOPED_TRACE(c.name);
        // Each case uses its own file named after it, so no workspace state carries between cases.
        auto ws = loaded(QString::fromLatin1(c.name) + ".json");
        const WorkspaceObject card =
            await(ws->addComment(QStringLiteral("old"), {pageAnchor(docA, 2), pageAnchor(docA, 3)}, {}));

        // Moving the clock ten whole seconds ahead places now in a later second than the creation,
        // so the first edit must take now exactly.
        clock->set(QDateTime::fromSecsSinceEpoch(clock->now().toSecsSinceEpoch() + 10, Qt::UTC));
        await(c.edit(*ws, card.id));
        auto edited = ws->store()->object(card.id);
        ASSERT_TRUE(edited);
        c.check(*edited);
        EXPECT_EQ(edited->version, 2);
        EXPECT_EQ(edited->updatedAt, clock->now());
        ASSERT_EQ(outboxEntriesFor(*ws, card.id), 1);
        EXPECT_EQ(ws->store()->outbox().last().at, edited->updatedAt);

        // A second edit within the same whole second is stamped one second after the first.
        clock->advance(std::chrono::milliseconds(300));
        // The clock is now T plus 300 ms, still in T's second, so the second edit is stamped T+1
        // and the version goes from 2 to 3.
        const QDateTime first = edited->updatedAt;
        await(c.edit(*ws, card.id));
        edited = ws->store()->object(card.id);
        EXPECT_EQ(edited->version, 3);
        EXPECT_EQ(edited->updatedAt, first.addSecs(1));
    }
}

TEST_F(EditRule, EditOfAnUnknownIdChangesNothing) {
    for (const auto& c : editCases(docA)) {
        SCOPED_TRACE(c.name);
        auto ws = loaded(QString::fromLatin1(c.name) + ".json");
        await(ws->addNote(QStringLiteral("n"), {}));
        const auto before = ws->store()->snapshot();
        ChangeCounter changes(*ws);

        // A random id matches no object, so the snapshot's objects, the outbox and the counted
        // changes must all be unchanged.
        await(c.edit(*ws, QUuid::createUuid()));
        EXPECT_EQ(ws->store()->snapshot().objects, before.objects);
        EXPECT_EQ(ws->store()->outbox(), before.outbox);
        EXPECT_EQ(changes.total(), 0);
    }
}

TEST_F(EditRule, VersionAtItsLimitStaysThere) {
    auto ws = loaded();
    WorkspaceObject o = object(WorkspaceObjectKind::comment, CoordSpace::canvas);
    o.version = std::numeric_limits<qint64>::max();
    put(*ws, o);
    tick();
    // The text edit still applies, but the version stays at the qint64 maximum instead of
    // wrapping.
    await(ws->updateNoteText(o.id, QStringLiteral("x")));
    EXPECT_EQ(ws->store()->object(o.id)->version, std::numeric_limits<qint64>::max());
    EXPECT_EQ(ws->store()->object(o.id)->text, QStringLiteral("x"));
}

} // namespace
