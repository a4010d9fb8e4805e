/*
 * Tests how the workspace controller creates, edits, moves and deletes cards, checking the results
 * against its store, its outbox and, in one test, a fake server. The creators addNote, addComment
 * and addExcerpt must each return the object exactly as stored. Notes with no anchors are the
 * project notes, and an edit decides where a note appears in that list. Deletion leaves a
 * tombstone even for an id never held, and must reach the server after quick edits.
 */
#include "WorkspaceTestSupport.h"

namespace {

class Cards : public WorkspaceTest {};

// All five creators get the same frame and must return version 1 canvas objects in the project's
// space, with no color or ink, stamped with the clock's time; five distinct ids show that none was
// reused.
TEST_F(Cards, CreatorsBuildTheirObjects) {
    auto ws = loaded();
    const CanvasRect frame{10, 20, 240, 120};
    const WorkspaceAnchor source =
        passage(docA, 4, {QRectF(72, 500, 300, 12)}, QStringLiteral("the passage"));

    const auto projectNote = await(ws->addNote(QStringLiteral("free"), frame));
    const auto pinned = await(ws->addNote(QStringLiteral("page"), frame, docA, 3));
    const auto commentWithout = await(ws->addComment(QString(), {}, frame));
    const auto comment = await(ws->addComment(QStringLiteral("why"), {source, pageAnchor(docB, 0)}, frame));
    const auto excerpt = await(ws->addExcerpt(QStringLiteral("the passage"), source, frame));

    QSet<QUuid> ids;
    for (const auto& o : {projectNote, pinned, commentWithout, comment, excerpt}) {
        EXPECT_EQ(o.version, 1);
        EXPECT_EQ(o.projectId, projectId);
        EXPECT_EQ(o.spaceId, projectId);
        EXPECT_EQ(o.coordSpace, CoordSpace::canvas);
        EXPECT_EQ(o.canvas, frame);
        EXPECT_FALSE(o.color);
        EXPECT_FALSE(o.inkData);
        EXPECT_EQ(o.updatedAt, clock->now());
        EXPECT_EQ(ws->store()->object(o.id), o) << "returned exactly as stored";
        ids.insert(o.id);
    }
    EXPECT_EQ(ids.size(), 5);

    // A note given no document is a comment with no anchors; the one given docA and page 3 holds
    // just that page's anchor.
    EXPECT_EQ(projectNote.kind, WorkspaceObjectKind::comment);
    EXPECT_TRUE(projectNote.anchors.isEmpty());
    EXPECT_EQ(pinned.anchors, QList<WorkspaceAnchor>{pageAnchor(docA, 3)});
    EXPECT_EQ(commentWithout.text, QString());
    EXPECT_EQ(comment.anchors, (QList<WorkspaceAnchor>{source, pageAnchor(docB, 0)}));
    EXPECT_EQ(excerpt.kind, WorkspaceObjectKind::excerpt);
    EXPECT_EQ(excerpt.anchors, QList<WorkspaceAnchor>{source});

    // All five are cards, but only the two with no anchors, projectNote and commentWithout, are
    // project notes.
    EXPECT_EQ(ws->cards().size(), 5);
    QSet<QUuid> notes;
    for (const auto& n : ws->projectNotes())
        notes.insert(n.id);
    EXPECT_EQ(notes, (QSet<QUuid>{projectNote.id, commentWithout.id}));
}

// b is added after a, yet editing a places it after b in both projectNotes and cards, so the edit
// rather than the creation decides its place.
TEST_F(Cards, EditingTheOldestProjectNoteMovesItLast) {
    auto ws = loaded();
    const auto a = await(ws->addNote(QStringLiteral("a"), {}));
    tick();
    const auto b = await(ws->addNote(QStringLiteral("b"), {}));
    tick();
    await(ws->updateNoteText(a.id, QStringLiteral("a2")));
    ASSERT_EQ(ws->projectNotes().size(), 2);
    EXPECT_EQ(ws->projectNotes()[0].id, b.id);
    EXPECT_EQ(ws->projectNotes()[1].id, a.id);
    EXPECT_EQ(ws->cards().last().id, a.id);
}

// moveNote applies to a highlight as it does to a card, changing its canvas and raising version 1
// to 2, but cards() stays empty.
TEST_F(Cards, MovingAHighlightDoesNotMakeItACard) {
    auto ws = loaded();
    const auto h = annotation(0, {Quad{1, 2, 3, 4}});
    await(ws->addDocumentHighlight(h, docA));
    tick();
    await(ws->moveNote(h.id, CanvasRect{1, 1, 1, 1}));
    EXPECT_EQ(ws->store()->object(h.id)->canvas, (CanvasRect{1, 1, 1, 1}));
    EXPECT_EQ(ws->store()->object(h.id)->version, 2);
    EXPECT_TRUE(ws->cards().isEmpty());
}

// Deleting a drops the object and records a tombstone at the clock's time, leaving b the only card
// while the a-to-b link stays.
TEST_F(Cards, DeletingRecordsATombstoneAndLeavesLinks) {
    auto ws = loaded();
    const auto a = await(ws->addNote(QStringLiteral("a"), {}));
    const auto b = await(ws->addNote(QStringLiteral("b"), {}));
    await(ws->addLink(a.id, b.id));
    tick();
    await(ws->deleteCard(a.id));
    EXPECT_FALSE(ws->store()->object(a.id));
    EXPECT_EQ(ws->store()->tombstones().value(a.id), clock->now());
    EXPECT_EQ(ws->cards().size(), 1);
    EXPECT_EQ(ws->links().size(), 1) << "links naming a deleted card stay";

    // An id the store never held still gets a tombstone and a queued object delete as the outbox's
    // last change.
    const QUuid never = QUuid::createUuid();
    await(ws->deleteCard(never));
    EXPECT_TRUE(ws->store()->tombstones().contains(never));
    const Change& last = ws->store()->outbox().last();
    EXPECT_EQ(last.entityId, never);
    EXPECT_EQ(last.op, ChangeOp::delete_);
    EXPECT_EQ(last.entityType, SyncEntityType::object);
}

// Quick edits push an object's time ahead of the clock; a deletion right after must still be at
// least as new, or a server keeps the object and it comes back at the next sync.
TEST_F(Cards, ADeletionRightAfterQuickEditsReachesTheServer) {
    auto server = std::make_shared<FakeServerTransport>();
    auto ws = make(QStringLiteral("ws.json"), server); // not loaded: no sync of its own meanwhile
    const auto note = await(ws->addNote(QStringLiteral("a"), {}));
    await(ws->updateNoteText(note.id, QStringLiteral("ab")));
    await(ws->updateNoteText(note.id, QStringLiteral("abc")));
    await(ws->sync());
    ASSERT_TRUE(server->state().objects.contains(note.id));

    // The add and two edits are stamped at whole seconds T, T+1 and T+2, so 500 ms later the clock
    // is still behind the note, yet the deletion must remove it on the server.
    clock->advance(std::chrono::milliseconds(500));
    await(ws->deleteCard(note.id));
    await(ws->sync());
    EXPECT_FALSE(server->state().objects.contains(note.id));
    EXPECT_FALSE(ws->store()->object(note.id));
    EXPECT_TRUE(ws->cards().isEmpty());
}

} // namespace
