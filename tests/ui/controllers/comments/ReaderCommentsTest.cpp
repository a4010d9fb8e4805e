/*
 * Tests ReaderComments over a real in-memory workspace: the bubbles and cross-reference markers it
 * lays out from tracked anchor positions, the actions on markers and bubbles, the timed reveal of
 * a card, the label sheet target, linking mode and the requests from a connected
 * CommentEditorModel. PaneComments records each signal the pane emits toward the shell, so tests
 * check what was asked for rather than what a shell did. Several effects land later: workspace
 * edits take effect after settle(), and document switches and navigation arrive only after
 * QCoreApplication::processEvents().
 */
#include "comments/ReaderComments.h"

#include "CommentsTestSupport.h"
#include "common/ReaderBindings.h"

#include <QCoreApplication>

using namespace std::chrono_literals;

namespace {

using Role = TrackedAnchorKey::Role;

// Builds the key that AnchorPositions, bubbles and markers share: the role, the object's id and
// the anchor's index within that object.
TrackedAnchorKey key(Role role, QUuid id, qint64 index) {
    return TrackedAnchorKey{role, id, index};
}

// The pane's comments over a real workspace, with the shell's requests recorded.
struct PaneComments : CommentWorkspace {
    // Reader state that the comments write to, such as whether the notes panel shows and which
    // comment is being linked.
    ReaderBindings bindings;
    // Read by the Context's lambda on each call, so a test can switch to compact width after the
    // comments are built.
    bool compact = false;
    // Every openBesideRequested emission in order: the document to open and the anchor to show
    // there, if any.
    QList<std::pair<QUuid, std::optional<WorkspaceAnchor>>> openedBeside;
    QList<QUuid> switchedTo;
    QList<WorkspaceAnchor> navigated;
    // Built in the constructor body, after the base has created the workspace and clock that its
    // Context is given.
    std::unique_ptr<ReaderComments> comments;

    PaneComments() {
        comments = std::make_unique<ReaderComments>(
            ReaderComments::Context{workspace, &bindings, documentId, clock, [this] {
                                        return compact;
                                    }});
        QObject::connect(comments.get(), &ReaderComments::openBesideRequested,
                         [this](QUuid id, const std::optional<WorkspaceAnchor>& anchor) {
                             openedBeside.append({id, anchor});
                         });
        QObject::connect(comments.get(), &ReaderComments::switchDocumentRequested,
                         [this](QUuid id) { switchedTo.append(id); });
        QObject::connect(comments.get(), &ReaderComments::navigateRequested,
                         [this](const WorkspaceAnchor& anchor) { navigated.append(anchor); });
    }

    // A non-empty label is stored as the link's note text through updateNoteText, which is where
    // markers read their label from.
    WorkspaceObject addCrossRef(const WorkspaceAnchor& a, const WorkspaceAnchor& b, QString label = {}) {
        WorkspaceObject ref = await(workspace->addCrossRef(a, b));
        if (!label.isEmpty())
            await(workspace->updateNoteText(ref.id, label));
        return ref;
    }
};

// Bubble numbers follow the passages' order on the page, with the first comment numbered 1. A
// comment on two passages gets two bubbles that share one number.
TEST(CommentBadgePlacement, OnlyCommentAndCrossReferencePositionsBelowTheTopEdgeGetABadge) {
    PaneComments f;
    const WorkspaceObject first = f.addComment(QStringLiteral("first"));
    const WorkspaceObject second =
        f.addComment(QStringLiteral("second"),
                     {CommentWorkspace::passage(f.documentId, 0, {72, 400, 100, 14}, QStringLiteral("b")),
                      CommentWorkspace::passage(f.documentId, 0, {72, 300, 100, 14}, QStringLiteral("c"))});
    const WorkspaceObject ref =
        f.addCrossRef(CommentWorkspace::passage(f.documentId, 0, {72, 500, 100, 14}, QStringLiteral("x")),
                      CommentWorkspace::passage(f.documentId, 1, {72, 500, 100, 14}, QStringLiteral("y")),
                      QStringLiteral("Relied on"));
    const QUuid firstId = first.id;
    const AnchorPositions positions{
        {key(Role::Comment, firstId, 0), {300, 120}},
        {key(Role::Comment, second.id, 0), {300, 240}},
        {key(Role::Comment, second.id, 1), {300, 260}},
        {key(Role::CrossRef, ref.id, 0), {310, 80}},
        {key(Role::CrossRef, ref.id, 1),
         {310, 900}}, // below the bottom: drawn, clipped (unless the height is given)
        // At or above the top edge: none.
        {key(Role::Comment, QUuid::createUuid(), 0), {300, 0}},
        {key(Role::CrossRef, QUuid::createUuid(), 0), {300, -40}},
        // A card's connector end, on the same passage as a bubble: no badge of its own.
        {key(Role::Card, firstId, 0), {300, 120}},
        {key(Role::Card, ref.id, 0), {310, 80}},
    };

    // Bubbles are keyed by their tracked anchor so each can be checked regardless of the order
    // they are returned in.
    QHash<TrackedAnchorKey, CommentBubble> bubbles;
    for (const CommentBubble& b : f.comments->commentBubbles(positions))
        bubbles.insert(b.key, b);
    // Three bubbles: the first comment's one passage and the second comment's two. The Card keys
    // and the keys at or above the top add none.
    ASSERT_EQ(bubbles.size(), 3);
    const CommentBubble firstBubble = bubbles.value(key(Role::Comment, firstId, 0));
    EXPECT_EQ(firstBubble.commentId, firstId);
    EXPECT_EQ(firstBubble.point, QPointF(300, 120));
    EXPECT_EQ(firstBubble.number, 1); // its passage stands highest on the page
    // One comment on two passages: two bubbles with one number.
    EXPECT_EQ(bubbles.value(key(Role::Comment, second.id, 0)).number, 2);
    EXPECT_EQ(bubbles.value(key(Role::Comment, second.id, 1)).number, 2);

    QHash<TrackedAnchorKey, CrossRefMarker> markers;
    for (const CrossRefMarker& m : f.comments->crossRefMarkers(positions))
        markers.insert(m.key, m);
    // Both ends of the one link get a marker, including the one at 900, because no view height is
    // given and nothing below is dropped.
    ASSERT_EQ(markers.size(), 2);
    // Both ends carry the same number and the link's label, and anchorIndex tells which end the
    // marker stands for.
    for (qint64 index : {0, 1}) {
        const CrossRefMarker marker = markers.value(key(Role::CrossRef, ref.id, index));
        EXPECT_EQ(marker.refId, ref.id);
        EXPECT_EQ(marker.anchorIndex, index);
        EXPECT_EQ(marker.number, 1);
        EXPECT_EQ(marker.label, QStringLiteral("Relied on"));
    }

    // In a view of known height, a badge whose upper part shows comes; one wholly below does not.
    EXPECT_EQ(f.comments->commentBubbles(positions, 250).size(), 3) << "the one at 260 shows its top";
    // At 250 the bubble at 260 is kept, but at 240 it is dropped while the one at 240 stays, so a
    // badge counts while its top, which lies above its point, is within the height.
    EXPECT_EQ(f.comments->commentBubbles(positions, 240).size(), 2);
    // Of the two markers only the one at 80 remains, since the one at 900 lies wholly below 250.
    EXPECT_EQ(f.comments->crossRefMarkers(positions, 250).size(), 1);
}

// Navigating from end 0 goes to end 1's anchor and from end 1 to end 0's, so navigated records
// there, then here.
TEST(CrossRefMarkerActions, EachEndLeadsToTheOther) {
    PaneComments f;
    const QUuid otherDocument = QUuid::createUuid();
    const WorkspaceAnchor here =
        CommentWorkspace::passage(f.documentId, 2, {72, 500, 100, 14}, QStringLiteral("x"));
    const WorkspaceAnchor there =
        CommentWorkspace::passage(otherDocument, 5, {72, 300, 90, 14}, QStringLiteral("y"));
    const WorkspaceObject ref = f.addCrossRef(here, there);

    f.comments->goToLinkedPassage(ref.id, 0);
    f.comments->goToLinkedPassage(ref.id, 1);
    EXPECT_EQ(f.navigated, (QList<WorkspaceAnchor>{there, here}));

    // Side by side: the other end opens beside the document, also when it is the same document.
    f.comments->openLinkedSideBySide(ref.id, 0);
    // From end 1 the other end is in this pane's own document, and it is still opened beside
    // rather than navigated to.
    f.comments->openLinkedSideBySide(ref.id, 1);
    ASSERT_EQ(f.openedBeside.size(), 2);
    EXPECT_EQ(f.openedBeside[0].first, otherDocument);
    EXPECT_EQ(f.openedBeside[0].second, there);
    EXPECT_EQ(f.openedBeside[1].first, f.documentId);
    EXPECT_EQ(f.openedBeside[1].second, here);
}

// Once source 1 is removed the link has no other end, so it emits nothing, just as an id the
// workspace does not know emits nothing.
TEST(CrossRefMarkerActions, AMissingOrOneEndedLinkDoesNothing) {
    PaneComments f;
    WorkspaceObject single =
        f.addCrossRef(CommentWorkspace::passage(f.documentId, 0, {1, 1, 5, 5}, QStringLiteral("a")),
                      CommentWorkspace::passage(f.documentId, 0, {1, 30, 5, 5}, QStringLiteral("b")));
    // Awaited so that the link is already one-ended before the actions run.
    await(f.workspace->removeSource(single.id, 1));
    for (QUuid id : {single.id, QUuid::createUuid()}) {
        f.comments->goToLinkedPassage(id, 0);
        f.comments->openLinkedSideBySide(id, 0);
    }
    EXPECT_TRUE(f.navigated.isEmpty());
    EXPECT_TRUE(f.openedBeside.isEmpty());
}

// nameLink opens the sheet for the link itself: the target has no anchor index even though the
// marker named end 1, and it starts from the marker's label.
TEST(CrossRefMarkerActions, NamingAndDeletingTheLink) {
    PaneComments f;
    const WorkspaceObject ref =
        f.addCrossRef(CommentWorkspace::passage(f.documentId, 0, {1, 1, 5, 5}, QStringLiteral("a")),
                      CommentWorkspace::passage(f.documentId, 1, {1, 1, 5, 5}, QStringLiteral("b")),
                      QStringLiteral("Distinguished"));
    f.comments->nameLink(
        CrossRefMarker{.refId = ref.id, .anchorIndex = 1, .label = QStringLiteral("Distinguished")});
    EXPECT_EQ(f.comments->labelTarget(),
              (LinkLabelTarget{ref.id, std::nullopt, QStringLiteral("Distinguished")}));
    f.comments->deleteCrossRef(ref.id);
    // deleteCrossRef is not awaited, so settle waits for the deletion to reach the store before
    // checking.
    f.settle();
    EXPECT_TRUE(f.workspace->crossRefs().isEmpty());
}

// In regular width, opening a comment shows the notes panel and focuses its card without an
// editor. In compact width it opens the editor with the first passage's quote and the card's text.
TEST(CommentBubbleTap, RevealsTheCardOrInCompactWidthOpensTheEditor) {
    PaneComments f;
    const WorkspaceObject card = f.addComment(QStringLiteral("Served late"));
    f.comments->openComment(card.id);
    EXPECT_TRUE(f.bindings.showNotes());
    EXPECT_EQ(f.comments->focusCardId(), card.id);
    EXPECT_FALSE(f.comments->editingComment());

    f.compact = true;
    f.comments->openComment(card.id);
    ASSERT_TRUE(f.comments->editingComment());
    EXPECT_EQ(*f.comments->editingComment(),
              (CommentEditTarget{card.id, QStringLiteral("the notice under Section 41A"),
                                 QStringLiteral("Served late"), std::nullopt}));

    f.comments->setEditingComment(std::nullopt);
    // The editor is cleared first so that the check shows an unknown id opens nothing, rather than
    // an editor left over from before.
    f.comments->openComment(QUuid::createUuid());
    EXPECT_FALSE(f.comments->editingComment());
}

// Each reveal schedules its own clear two seconds later on the manual clock, and that clear only
// removes the focus if the card it revealed is still focused. Timing therefore runs from each
// reveal, and a repeated reveal does not extend it.
TEST(NotesPanelActions, RevealedFocusLastsTwoSecondsFromItsOwnReveal) {
    PaneComments f;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    f.comments->revealCard(a);
    f.clock->advance(1s);
    f.comments->revealCard(b);
    f.clock->advance(1s); // A's wait ends and finds B
    EXPECT_EQ(f.comments->focusCardId(), b);
    f.clock->advance(1s);
    // At three seconds, b's own wait ends and clears the focus.
    EXPECT_FALSE(f.comments->focusCardId());

    // The same card twice: the first wait clears it.
    f.comments->revealCard(a);
    f.clock->advance(1s);
    f.comments->revealCard(a);
    f.clock->advance(1s);
    EXPECT_FALSE(f.comments->focusCardId());
}

// The whole-document anchor is appended after the two passages at index 2, and the sheet opens for
// it with an empty label. It arrives asynchronously, hence waitUntil.
TEST(NotesPanelActions, LinkingAWholeDocumentOpensTheLabelSheetForTheNewAnchor) {
    PaneComments f;
    const WorkspaceObject card =
        f.addComment({}, {CommentWorkspace::passage(f.documentId, 0, {1, 1, 5, 5}, QStringLiteral("a")),
                          CommentWorkspace::passage(f.documentId, 1, {1, 1, 5, 5}, QStringLiteral("b"))});
    const QUuid other = QUuid::createUuid();
    f.comments->linkCardToWholeDocument(card.id, other);
    ASSERT_TRUE(waitUntil([&] { return f.comments->labelTarget().has_value(); }));
    EXPECT_EQ(*f.comments->labelTarget(), (LinkLabelTarget{card.id, 2, QString()}));
    // A whole-document anchor holds only the document id, with no page, quads or quote.
    EXPECT_EQ(f.workspace->cards().first().anchors.at(2), WorkspaceAnchor{.documentId = other});

    // A card that is gone: nothing is added and no sheet opens.
    f.comments->setLabelTarget(std::nullopt);
    f.comments->linkCardToWholeDocument(QUuid::createUuid(), other);
    // settle and processEvents let any queued add and sheet opening run, so the empty target is
    // not just a matter of timing.
    f.settle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.comments->labelTarget());
}

// editSourceLabel always sets a target with the given card and index. The existing text is the
// anchor's label when the index is in range and empty otherwise, as for 7, -1 and an unknown card.
TEST(NotesPanelActions, EditingASourceLabelStartsFromItsLabelOrEmpty) {
    PaneComments f;
    WorkspaceAnchor labelled = CommentWorkspace::passage(f.documentId, 1, {1, 1, 5, 5}, QStringLiteral("b"));
    labelled.label = QStringLiteral("Followed");
    const WorkspaceObject card = f.addComment(
        {}, {CommentWorkspace::passage(f.documentId, 0, {1, 1, 5, 5}, QStringLiteral("a")), labelled,
             CommentWorkspace::passage(f.documentId, 2, {1, 1, 5, 5}, QStringLiteral("c"))});
    struct Case {
        QUuid card;
        qint64 index;
        QString existing;
    } cases[] = {{card.id, 1, QStringLiteral("Followed")},
                 {card.id, 2, QString()},
                 {card.id, 7, QString()},
                 {card.id, -1, QString()},
                 {QUuid::createUuid(), 1, QString()}};
    for (const Case& c : cases) {
        f.comments->editSourceLabel(c.card, c.index);
        EXPECT_EQ(f.comments->labelTarget(), (LinkLabelTarget{c.card, c.index, c.existing})) << c.index;
    }
}

// Both actions set linkingCommentId. Starting to link hides the notes only in compact width, while
// choosing text keeps them shown and asks for a switch only when the document differs from the
// pane's own.
TEST(NotesPanelActions, LinkingModeAndTheSwitchOfDocument) {
    struct Case {
        const char* name;
        bool compact;
        bool otherDocument;
        bool chooseText; // else start linking
        bool notesStayShown;
        bool switches;
    } cases[] = {
        {"start linking, regular", false, false, false, true, false},
        {"start linking, compact", true, false, false, false, false},
        {"choose text here, compact", true, false, true, true, false},
        {"choose text in another document", false, true, true, true, true},
    };
    for (const Case& c : cases) {
        PaneComments f;
        f.compact = c.compact;
        // The notes start shown, so each case reveals whether its action hides them.
        f.bindings.setShowNotes(true);
        const QUuid card = QUuid::createUuid();
        // Choosing text in the pane's own document needs no switch.
        const QUuid document = c.otherDocument ? QUuid::createUuid() : f.documentId;
        if (c.chooseText)
            f.comments->linkCardChooseText(card, document);
        else
            f.comments->startCommentLinking(card);
        EXPECT_EQ(f.bindings.linkingCommentId(), card) << c.name;
        EXPECT_EQ(f.bindings.showNotes(), c.notesStayShown) << c.name;
        EXPECT_TRUE(f.switchedTo.isEmpty()) << c.name; // the switch waits for the next turn
        QCoreApplication::processEvents();
        EXPECT_EQ(f.switchedTo, c.switches ? QList<QUuid>{document} : QList<QUuid>{}) << c.name;
    }
}

// The editor's chooseText and openSource first close the editing sheet. Linking starts at once,
// but the document switch and the navigation to the source are emitted only on a later event-loop
// turn.
TEST(CommentEditorRequests, ChoosingTextOrOpeningASourceClosesTheSheetFirst) {
    PaneComments f;
    const WorkspaceObject card = f.addComment();
    const CommentEditTarget target = CommentEditTarget::forCard(card);
    const QUuid other = QUuid::createUuid();
    CommentEditorModel editor(target, f.clock);
    f.comments->connectEditor(editor);

    f.comments->setEditingComment(target);
    editor.chooseText(other);
    EXPECT_FALSE(f.comments->editingComment());
    EXPECT_EQ(f.bindings.linkingCommentId(), card.id);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.switchedTo, QList<QUuid>{other});

    const WorkspaceAnchor source = CommentWorkspace::passage(other, 3, {1, 1, 5, 5}, QStringLiteral("s"));
    f.comments->setEditingComment(target);
    editor.openSource(source);
    EXPECT_FALSE(f.comments->editingComment());
    EXPECT_TRUE(f.navigated.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.navigated, QList<WorkspaceAnchor>{source});

    // Whole document and removal go to the workspace.
    editor.linkDocument(other);
    // The card has two anchors at this point, so index 5 is out of range and nothing is removed.
    editor.removeSource(5); // out of range: nothing
    f.settle();
    // Two anchors: the original passage and the document just linked whole.
    EXPECT_EQ(f.stored(card.id)->anchors.size(), 2);
    EXPECT_EQ(f.stored(card.id)->anchors.at(1), WorkspaceAnchor{.documentId = other});
    // Unlike linkCardToWholeDocument from the notes panel, linking from the editor opens no label
    // sheet.
    EXPECT_FALSE(f.comments->labelTarget()); // no label sheet from the editor
    // Index 1 is the whole-document anchor, so removing it leaves only the passage.
    editor.removeSource(1);
    f.settle();
    EXPECT_EQ(f.stored(card.id)->anchors.size(), 1);
}

} // namespace
