#include "ReaderTestSupport.h"
#include "reader/TrackedAnchors.h"
#include "workspace/AnnotationMapping.h"

namespace {

class ReaderPaneState : public ReaderTest {
protected:
    SelectionInfo selection(QMap<qint64, QList<Quad>> quads, QString quote = QStringLiteral("the passage")) {
        return SelectionInfo{.quadsByPage = std::move(quads), .quote = std::move(quote)};
    }
};

TEST_F(ReaderPaneState, ANotesDividerDragShowsAndStoresTheBoundedWidth) {
    auto model = makeModel();
    bindings.setShowNotes(true);
    model->dragNotesDivider(-10, 1000); // start 360, toward the leading edge
    EXPECT_EQ(model->notesWidth(1000), 370);
    model->dragNotesDivider(-900, 1000); // far past the upper bound
    EXPECT_EQ(model->notesWidth(1000), 660);
    EXPECT_FALSE(settings->contains(ReaderDetailModel::notesPanelWidthKey()))
        << "nothing stored during a drag";
    model->endNotesDrag(1000);
    EXPECT_EQ(settings->value(ReaderDetailModel::notesPanelWidthKey()).toDouble(), 660);
    EXPECT_FALSE(model->isDraggingNotes());

    // A narrower pane shows the bound but keeps the stored width.
    EXPECT_EQ(model->notesWidth(700), 462);
    EXPECT_EQ(settings->value(ReaderDetailModel::notesPanelWidthKey()).toDouble(), 660);
}

TEST_F(ReaderPaneState, ASplitDividerDragStoresTheShareOfTheWidthLastShown) {
    document.url = std::nullopt;
    auto model = makeModel();
    model->dragSplitDivider(-100, 1000); // 500 + 100
    EXPECT_EQ(model->splitWidth(1000), 600);
    model->endSplitDrag(1000);
    EXPECT_DOUBLE_EQ(settings->value(ReaderDetailModel::docSplitFractionKey()).toDouble(), 0.6);

    // With the notes beside the page the same fraction applies to what they leave.
    bindings.setShowNotes(true);
    EXPECT_EQ(model->splitWidth(1200), std::round(829 * 0.6));
    // Nothing left for the beside document: the stored fraction stays.
    model->dragSplitDivider(50, 150);
    model->endSplitDrag(150);
    EXPECT_DOUBLE_EQ(settings->value(ReaderDetailModel::docSplitFractionKey()).toDouble(), 0.6);
}

TEST_F(ReaderPaneState, CompactWidthOffersTheNotesAsASheetOnly) {
    auto model = makeModel();
    bindings.setShowNotes(true);
    EXPECT_TRUE(model->notesBesidePage());
    EXPECT_FALSE(model->notesSheetShown());
    model->setNotesSheetShown(false); // regular width ignores the sheet's closing
    EXPECT_TRUE(bindings.showNotes());

    model->setCompact(true);
    EXPECT_FALSE(model->notesBesidePage());
    EXPECT_TRUE(model->notesSheetShown());
    model->setNotesSheetShown(false); // swiped away
    EXPECT_FALSE(bindings.showNotes());
}

TEST_F(ReaderPaneState, SelectionMenuActionsReachTheStoreAndTheWorkspace) {
    auto model = loadedModel();
    const SelectionInfo twoPages = selection({{2, {Quad{72, 500, 200, 12}}}, {3, {Quad{72, 700, 90, 12}}}});

    model->handleMenuAction(ReaderMenuAction::Highlight, twoPages);
    EXPECT_EQ(model->markup().store().byPage().value(2).size(), 1);
    EXPECT_EQ(model->markup().store().byPage().value(3).size(), 1);
    ASSERT_TRUE(waitUntil([&] { return workspace->documentAnnotationsNow(document.id).size() == 2; }));
    EXPECT_EQ(workspace->documentAnnotationsNow(document.id)[0].colorHex, QStringLiteral("#FFD60A"));

    model->handleMenuAction(ReaderMenuAction::Link, twoPages);
    ASSERT_TRUE(model->linkSource());
    EXPECT_EQ(model->linkSource()->pageIndex, 2) << "the lowest page";
    EXPECT_EQ(model->linkSource()->quads, QList<QList<double>>{quadList(Quad{72, 500, 200, 12})});
    EXPECT_EQ(model->linkSource()->quoteExact, QStringLiteral("the passage"));
    EXPECT_TRUE(model->showLinkTarget());

    model->handleMenuAction(ReaderMenuAction::RemoveHighlight, selection({{2, {Quad{100, 502, 10, 5}}}}));
    EXPECT_TRUE(model->markup().store().byPage().value(2).isEmpty());
    EXPECT_FALSE(model->nothingToRemove());
    ASSERT_TRUE(waitUntil([&] { return workspace->documentAnnotationsNow(document.id).size() == 1; }));

    model->handleMenuAction(ReaderMenuAction::RemoveHighlight, selection({{5, {Quad{1, 1, 1, 1}}}}));
    EXPECT_TRUE(model->nothingToRemove());

    // Actions of the passage tools come through the same router once they are installed.
    std::optional<SelectionInfo> commented;
    model->menuRouter().setHandler(ReaderMenuAction::Comment, [&](const SelectionInfo& s) { commented = s; });
    model->handleMenuAction(ReaderMenuAction::Comment, twoPages);
    EXPECT_EQ(commented, twoPages);
}

// The pane keeps the passages it tracks from one change to the next by the objects each names: after
// every change they are what a full count from the lists gives, and an edit that moves no passage
// hands the page the very same set (which the page then need not look at again).
TEST_F(ReaderPaneState, TrackedPassagesFollowEachChangeOfTheCardsAndCrossReferences) {
    auto model = loadedModel();
    const auto passage = [&](qint64 page, double y) {
        return WorkspaceAnchor{
            .documentId = document.id, .pageIndex = page, .quads = {quadList(Quad{72, y, 200, 14})}};
    };
    const auto next = [&] {
        clock->advance(std::chrono::seconds(1));
    };
    const auto full = [&] {
        return TrackedAnchors::compute(workspace->cards(), workspace->crossRefs(), document.id,
                                       model->notesBesidePage());
    };
    WorkspaceObject comment, crossRef;
    struct Step {
        const char* name;
        std::function<void()> change;
        bool passagesMove;
    };
    const Step steps[] = {
        {"a comment added",
         [&] { comment = await(workspace->addComment(QStringLiteral("c"), {passage(0, 600)}, {})); }, true},
        {"its text edited", [&] { await(workspace->updateNoteText(comment.id, QStringLiteral("edited"))); },
         false},
        {"its card moved",
         [&] {
             await(workspace->moveNote(comment.id, CanvasRect{5, 5, 50, 50}));
         },
         false},
        {"a source added", [&] { await(workspace->addSource(comment.id, passage(1, 300))); }, true},
        {"the first source removed", [&] { await(workspace->removeSource(comment.id, 0)); }, true},
        {"a cross-reference added",
         [&] { crossRef = await(workspace->addCrossRef(passage(0, 500), passage(2, 400))); }, true},
        {"the notes put beside the page", [&] { bindings.setShowNotes(true); }, true},
        {"the cross-reference deleted", [&] { await(workspace->deleteCard(crossRef.id)); }, true},
        {"the comment deleted", [&] { await(workspace->deleteCard(comment.id)); }, true},
        {"and added back (undo)",
         [&] {
             WorkspaceObject back = comment;
             back.updatedAt = clock->now();
             await(workspace->store()->upsert(back));
             await(workspace->refresh());
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const TrackedPassages before = model->trackedAnchors();
        next();
        step.change();
        const TrackedPassages after = model->trackedAnchors();
        EXPECT_EQ(after.all(), full());
        EXPECT_EQ(after, TrackedPassages(full())) << "kept by page as a set built afresh is";
        EXPECT_EQ(!after.isSharedWith(before), step.passagesMove);
    }
}

TEST(TrackedAnchorsTest, TracksCommentsCrossReferencesAndCardsBesideThePage) {
    const QUuid here = QUuid::createUuid(), elsewhere = QUuid::createUuid();
    const QList<double> quad = quadList(Quad{10, 20, 30, 40});
    const WorkspaceAnchor passage{.documentId = here, .pageIndex = 1, .quads = {quad}};
    const WorkspaceAnchor whole{.documentId = here};
    const WorkspaceAnchor other{.documentId = elsewhere, .pageIndex = 0, .quads = {quad}};
    const WorkspaceObject comment{
        .id = QUuid::createUuid(), .kind = WorkspaceObjectKind::comment, .anchors = {passage, whole, other}};
    const WorkspaceObject excerpt{
        .id = QUuid::createUuid(), .kind = WorkspaceObjectKind::excerpt, .anchors = {passage}};
    const WorkspaceObject bothEnds{
        .id = QUuid::createUuid(), .kind = WorkspaceObjectKind::callout, .anchors = {passage, passage}};
    const WorkspaceObject oneEnd{
        .id = QUuid::createUuid(), .kind = WorkspaceObjectKind::callout, .anchors = {other, passage}};
    using Role = TrackedAnchorKey::Role;

    const auto closed = TrackedAnchors::compute({comment, excerpt}, {bothEnds, oneEnd}, here, false);
    const QSet<TrackedAnchorKey> closedKeys{{Role::Comment, comment.id, 0},
                                            {Role::CrossRef, bothEnds.id, 0},
                                            {Role::CrossRef, bothEnds.id, 1},
                                            {Role::CrossRef, oneEnd.id, 1}};
    EXPECT_EQ(QSet<TrackedAnchorKey>(closed.keyBegin(), closed.keyEnd()), closedKeys);
    for (const TrackedAnchorKey& key : closedKeys)
        EXPECT_EQ(closed.value(key), (TrackedSource{1, QRectF(10, 20, 30, 40)}));

    const auto beside = TrackedAnchors::compute({comment, excerpt}, {bothEnds, oneEnd}, here, true);
    QSet<TrackedAnchorKey> besideKeys = closedKeys;
    besideKeys << TrackedAnchorKey{Role::Card, comment.id, 0} << TrackedAnchorKey{Role::Card, excerpt.id, 0};
    EXPECT_EQ(QSet<TrackedAnchorKey>(beside.keyBegin(), beside.keyEnd()), besideKeys);
}

} // namespace
