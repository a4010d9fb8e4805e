/*
 * Tests how the controller edits a card's list of source anchors and its links. Every change that
 * takes effect adds one to the object's version, starting from 1 at creation. Index errors,
 * self-links and deletion of unknown links are probed case by case to show which of them still
 * write to the outbox.
 */
#include "WorkspaceTestSupport.h"

namespace {

class SourcesAndLinks : public WorkspaceTest {
protected:
    // Two anchors are on docA and one on docB, and they are used as a card's sources in that
    // order.
    WorkspaceAnchor a = pageAnchor(docA, 1), b = pageAnchor(docA, 2), c = pageAnchor(docB, 3);
};

TEST_F(SourcesAndLinks, AddSourceAppendsEvenADuplicate) {
    auto ws = loaded();
    const auto card = await(ws->addComment(QStringLiteral("x"), {a, b}, {}));
    tick();
    await(ws->addSource(card.id, c));
    await(ws->addSource(card.id, c));
    const auto stored = ws->store()->object(card.id);
    EXPECT_EQ(stored->anchors, (QList<WorkspaceAnchor>{a, b, c, c}));
    // The card starts at version 1, and each addSource adds one, so appending a duplicate still
    // counts as an edit.
    EXPECT_EQ(stored->version, 3);
    EXPECT_EQ(ws->cards()[0].anchors.size(), 4) << "the lists are rebuilt before it returns";
}

TEST_F(SourcesAndLinks, RemoveAndLabelOnlyInsideTheList) {
    struct Case {
        qint64 index;
        QList<WorkspaceAnchor> afterRemove; // empty: unchanged
    };
    // Indices -1, 3 and 100 lie outside a three-anchor list, so the label and the removal are both
    // no-ops. In range, the label and the removal are two edits, which gives version 3.
    const Case cases[] = {{-1, {}}, {0, {b, c}}, {1, {a, c}}, {2, {a, b}}, {3, {}}, {100, {}}};
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.index);
        auto ws = loaded(QStringLiteral("src-%1.json").arg(n++));
        const auto card = await(ws->addComment(QStringLiteral("x"), {a, b, c}, {}));
        const auto outboxBefore = ws->store()->outbox();
        ChangeCounter changes(*ws);
        tick();

        await(ws->setSourceLabel(card.id, k.index, QStringLiteral("supports")));
        await(ws->removeSource(card.id, k.index));
        const auto stored = ws->store()->object(card.id);
        if (k.afterRemove.isEmpty()) {
            EXPECT_EQ(stored, card);
            // A no-op queues nothing for sync and emits no change.
            EXPECT_EQ(ws->store()->outbox(), outboxBefore);
            EXPECT_EQ(changes.total(), 0);
        } else {
            EXPECT_EQ(stored->anchors, k.afterRemove);
            EXPECT_EQ(stored->version, 3);
        }
    }
}

TEST_F(SourcesAndLinks, LabelTextIsStoredAsGivenAndEmptyClearsIt) {
    auto ws = loaded();
    const auto card = await(ws->addComment(QStringLiteral("x"), {a}, {}));
    const auto labelAfter = [&](const QString& label) {
        tick();
        await(ws->setSourceLabel(card.id, 0, label));
        return ws->store()->object(card.id)->anchors[0].label;
    };
    // Whitespace is kept untrimmed. The versions run from 1 at creation to 2, 3 and then 4 after
    // the repeated label.
    EXPECT_EQ(labelAfter(QStringLiteral("  ")), QStringLiteral("  "));
    EXPECT_EQ(labelAfter(QStringLiteral("relied on")), QStringLiteral("relied on"));
    EXPECT_EQ(labelAfter(QStringLiteral("relied on")), QStringLiteral("relied on"));
    EXPECT_EQ(ws->store()->object(card.id)->version, 4) << "the same label again is still an edit";
    // An empty string clears the label to nullopt instead of storing "".
    EXPECT_EQ(labelAfter(QString()), std::nullopt);
}

TEST_F(SourcesAndLinks, RemovingTheOnlySourceMakesAProjectNote) {
    auto ws = loaded();
    const auto card = await(ws->addComment(QStringLiteral("x"), {a}, {}));
    EXPECT_TRUE(ws->projectNotes().isEmpty());
    // With no sources left, the comment moves to the project notes list.
    await(ws->removeSource(card.id, 0));
    ASSERT_EQ(ws->projectNotes().size(), 1);
    EXPECT_EQ(ws->projectNotes()[0].id, card.id);
}

TEST_F(SourcesAndLinks, CrossReferenceJoinsTwoAnchorsInOrder) {
    auto ws = loaded();
    const WorkspaceAnchor from = passage(docA, 3, {QRectF(72, 400, 200, 12)}, QStringLiteral("from"));
    // An anchor with only a document id stands for the whole document.
    const WorkspaceAnchor wholeDoc{.documentId = docB};
    const auto x = await(ws->addCrossRef(from, wholeDoc));
    // A cross-reference is a document-space callout with no text. Its anchors keep the order in
    // which they were passed.
    EXPECT_EQ(x.kind, WorkspaceObjectKind::callout);
    EXPECT_EQ(x.coordSpace, CoordSpace::document);
    EXPECT_EQ(x.anchors, (QList<WorkspaceAnchor>{from, wholeDoc}));
    EXPECT_FALSE(x.text);
    EXPECT_EQ(x.version, 1);
    EXPECT_EQ(ws->crossRef(x.id), x);

    const auto card = await(ws->addComment(QStringLiteral("c"), {from}, {}));
    // crossRef finds only document-space callouts. It returns nothing for a comment and nothing
    // for a callout in canvas space.
    EXPECT_FALSE(ws->crossRef(card.id));
    WorkspaceObject canvasCallout =
        object(WorkspaceObjectKind::callout, CoordSpace::canvas, {from, wholeDoc});
    put(*ws, canvasCallout);
    // put writes to the store directly, so the lists need a refresh before the lookup.
    await(ws->refresh());
    EXPECT_FALSE(ws->crossRef(canvasCallout.id));

    tick();
    // A cross-reference's note is edited through the same call as a card's text.
    await(ws->updateNoteText(x.id, QStringLiteral("contradicts")));
    EXPECT_EQ(ws->crossRef(x.id)->text, QStringLiteral("contradicts"));
}

TEST_F(SourcesAndLinks, AddLinkMakesOneMindmapLinkPerCallExceptToItself) {
    auto ws = loaded();
    const QUuid s = QUuid::createUuid(), d = QUuid::createUuid();
    // A link from an object to itself is dropped before anything is queued.
    await(ws->addLink(s, s));
    EXPECT_TRUE(ws->store()->outbox().isEmpty());
    EXPECT_TRUE(ws->links().isEmpty());

    await(ws->addLink(s, d));
    // Identical calls are not deduplicated, so each call makes a new link with its own id.
    await(ws->addLink(s, d));
    ASSERT_EQ(ws->links().size(), 2);
    EXPECT_NE(ws->links()[0].id, ws->links()[1].id);
    for (const auto& l : ws->links()) {
        EXPECT_EQ(l.kind, WorkspaceLinkKind::mindmap);
        EXPECT_EQ(l.srcObjectId, s);
        EXPECT_EQ(l.dstObjectId, d);
        EXPECT_EQ(l.version, 1);
        EXPECT_EQ(l.projectId, projectId);
    }

    await(ws->deleteLink(ws->links()[0].id));
    EXPECT_EQ(ws->links().size(), 1);

    const QUuid never = QUuid::createUuid();
    // A delete for an id that was never a link still records a tombstone and queues a link
    // deletion.
    await(ws->deleteLink(never));
    EXPECT_TRUE(ws->store()->tombstones().contains(never));
    EXPECT_EQ(ws->store()->outbox().last().entityType, SyncEntityType::link);
    EXPECT_EQ(ws->store()->outbox().last().op, ChangeOp::delete_);
}

} // namespace
