/*
 * Tests linking passages through ReaderDetailModel's link controls. A link starts from a
 * selection, a target is chosen in the sheet (this document, a whole other document, or a passage
 * elsewhere), and the link is then finished with LinkHere or labelled. The pending source anchor
 * and the comment being linked live in the shared bindings, not in the pane, so a link begun in
 * one pane can be finished in a pane opened later. Finished links appear in
 * workspace->crossRefs(), and their ends appear as annotations in each pane's store.
 */
#include "LinksTestSupport.h"

namespace {

// Adds a second document to LinksTest's one and a helper that builds a pane for either of them.
class LinkFlow : public LinksTest {
protected:
    LibraryDocument other = makeDocument();

    // Each pane sees both documents and shares the fixture's workspace and bindings; the markup
    // load is awaited so that annotation reads see loaded state.
    std::unique_ptr<ReaderDetailModel> paneFor(const LibraryDocument& doc) {
        ReaderDetailModel::Inputs inputs{
            .document = doc, .documents = {document, other}, .workspace = workspace};
        auto model = std::make_unique<ReaderDetailModel>(inputs, bindings, environment());
        await(model->markup().load(std::nullopt));
        return model;
    }
    // Returns the first cross-reference once the workspace holds one, or nullopt if that count is
    // never reached.
    std::optional<WorkspaceObject> onlyCrossRef() {
        if (!waitForCount([&] { return crossRefCount(); }, 1))
            return std::nullopt;
        return workspace->crossRefs().first();
    }
};

TEST_F(LinkFlow, TheTargetSheetsChoicesMoveTheLinkAlong) {
    auto model = paneFor(document);
    const SelectionInfo source = line(1, 500, QStringLiteral("source words"));

    // Started, then the sheet closed without a choice.
    model->handleMenuAction(ReaderMenuAction::Link, source);
    // Link opens the target sheet and holds the selection as the source, with its quoted text.
    EXPECT_TRUE(model->showLinkTarget());
    EXPECT_EQ(model->linkSource()->quoteExact, QStringLiteral("source words"));
    // Dismissing the sheet without a choice drops the source, the sheet and any pending anchor,
    // and marks nothing.
    model->links().linkTargetSheetDismissed();
    EXPECT_FALSE(model->linkSource());
    EXPECT_FALSE(model->showLinkTarget());
    EXPECT_FALSE(bindings.pendingLinkAnchor());
    EXPECT_TRUE(storeAnnotations(*model).isEmpty()) << "nothing is marked before a target";

    // A passage here: the source waits; "Link here" on a two-page selection completes it.
    model->handleMenuAction(ReaderMenuAction::Link, source);
    // Choosing this document and then closing the sheet moves the source into the bindings'
    // pending anchor, which switches on Link here.
    model->links().pickThisDocument();
    model->links().linkTargetSheetDismissed();
    ASSERT_TRUE(bindings.pendingLinkAnchor());
    EXPECT_TRUE(model->linkHereActive());
    // The target selection spans pages 4 and 5.
    model->handleMenuAction(ReaderMenuAction::LinkHere,
                            selection({{4, {Quad{72, 300, 100, 12}}}, {5, {Quad{72, 700, 50, 12}}}},
                                      QStringLiteral("target over two pages")));
    EXPECT_FALSE(bindings.pendingLinkAnchor());
    const auto crossRef = onlyCrossRef();
    ASSERT_TRUE(crossRef);
    EXPECT_EQ(crossRef->kind, WorkspaceObjectKind::callout);
    ASSERT_EQ(crossRef->anchors.size(), 2);
    EXPECT_EQ(crossRef->anchors[0].pageIndex, 1);
    // Of a selection over two pages only the lower page index is kept, here 4, together with its
    // quad and the whole quoted text.
    EXPECT_EQ(crossRef->anchors[1].pageIndex, 4) << "the lower page";
    EXPECT_EQ(crossRef->anchors[1].quads, QList<QList<double>>{quadList(Quad{72, 300, 100, 12})});
    EXPECT_EQ(crossRef->anchors[1].quoteExact, QStringLiteral("target over two pages"));
    // A new cross-reference has no text until a label is saved.
    EXPECT_FALSE(crossRef->text);
    // Both ends lie in this document, so both are marked, each with the same colour.
    const QList<ReaderAnnotation> ends = storeAnnotations(*model);
    ASSERT_EQ(ends.size(), 2);
    for (const ReaderAnnotation& end : ends)
        EXPECT_EQ(end.colorHex, QStringLiteral("#30B0C7"));
    ASSERT_TRUE(waitUntil([&] { return model->comments().labelTarget().has_value(); }));
    // The label sheet then opens for the new cross-reference with no anchor index and an empty
    // existing label.
    EXPECT_EQ(*model->comments().labelTarget(), (LinkLabelTarget{crossRef->id, std::nullopt, QString()}));
}

TEST_F(LinkFlow, AWholeDocumentTargetMakesTheCrossReferenceAtOnce) {
    auto model = paneFor(document);
    model->handleMenuAction(ReaderMenuAction::Link, line(1, 500));
    // A whole-document target needs no second selection, so the cross-reference is made at once
    // and its target anchor holds only the document id.
    model->links().pickWholeDocument(other);
    model->links().linkTargetSheetDismissed();
    EXPECT_FALSE(bindings.pendingLinkAnchor());
    const auto crossRef = onlyCrossRef();
    ASSERT_TRUE(crossRef);
    ASSERT_EQ(crossRef->anchors.size(), 2);
    EXPECT_EQ(crossRef->anchors[1], (WorkspaceAnchor{.documentId = other.id}));
    EXPECT_EQ(storeAnnotations(*model).size(), 1) << "only the source is marked";
    ASSERT_TRUE(waitUntil([&] { return model->comments().labelTarget().has_value(); }));
    EXPECT_EQ(model->comments().labelTarget()->existing, QString());

    // Without a source the whole-document choice does nothing.
    model->links().pickWholeDocument(other);
    // Running queued events gives any deferred work the chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(crossRefCount(), 1);
}

TEST_F(LinkFlow, APassageInAnotherDocumentIsLinkedAfterTheSwitch) {
    QList<QUuid> switched;
    auto first = paneFor(document);
    QObject::connect(first.get(), &ReaderDetailModel::switchDocumentRequested,
                     [&](QUuid id) { switched.append(id); });
    first->handleMenuAction(ReaderMenuAction::Link, line(1, 500));

    // The open document named as "another": the same as choosing a passage here.
    first->links().pickTextInDocument(document);
    QCoreApplication::processEvents();
    EXPECT_TRUE(switched.isEmpty());
    ASSERT_TRUE(bindings.pendingLinkAnchor());

    // Clearing the pending anchor starts the second attempt fresh.
    bindings.setPendingLinkAnchor(std::nullopt);
    first->handleMenuAction(ReaderMenuAction::Link, line(1, 500));
    first->links().pickTextInDocument(other);
    EXPECT_TRUE(switched.isEmpty()) << "the switch waits until the sheet's callback has returned";
    // The switch request arrives later from the event loop, carrying the other document's id.
    ASSERT_TRUE(waitUntil([&] { return !switched.isEmpty(); }));
    EXPECT_EQ(switched, QList<QUuid>{other.id});

    // The shell replaces the pane; the waiting source outlives it.
    first.reset();
    auto second = paneFor(other);
    EXPECT_TRUE(second->linkHereActive());
    second->handleMenuAction(ReaderMenuAction::LinkHere, line(0, 200));
    // The cross-reference keeps the source in document as anchor 0 and the target in other as
    // anchor 1.
    const auto crossRef = onlyCrossRef();
    ASSERT_TRUE(crossRef);
    EXPECT_EQ(crossRef->anchors[0].documentId, document.id);
    EXPECT_EQ(crossRef->anchors[1].documentId, other.id);
    // This pane's store holds only the target end; the source end is recorded in the workspace
    // under its own document.
    EXPECT_EQ(storeAnnotations(*second).size(), 1) << "the source end is not drawn in this document";
    ASSERT_TRUE(waitUntil([&] {
        return workspace->documentAnnotationsNow(document.id).size() == 1 &&
               workspace->documentAnnotationsNow(other.id).size() == 1;
    }));
}

TEST_F(LinkFlow, LinkHereServesTheLinkTheBannerShowsAndNeedsASelection) {
    auto model = paneFor(document);
    const QUuid commentId =
        await(workspace->addComment(QStringLiteral("note"), {WorkspaceAnchor{.documentId = document.id}},
                                    CanvasRect{28, 96, 240, 130}))
            .id;
    // Both a comment waiting for a passage and a pending cross-reference source are set, so each
    // Link here serves one of them.
    bindings.setLinkingCommentId(commentId);
    bindings.setPendingLinkAnchor(WorkspaceAnchor{
        .documentId = document.id, .pageIndex = 0, .quads = {quadList(Quad{72, 600, 100, 12})}});

    // Nothing selected: the alert, and both links still wait.
    model->links().linkHere(std::nullopt);
    EXPECT_TRUE(model->links().linkNeedsSelection());
    EXPECT_TRUE(bindings.pendingLinkAnchor() && bindings.linkingCommentId());
    model->links().setLinkNeedsSelection(false);

    // A selection that yields no anchor changes nothing.
    model->links().linkHere(SelectionInfo{});
    EXPECT_TRUE(bindings.pendingLinkAnchor() && bindings.linkingCommentId());

    // The pending cross-reference is served before the waiting comment, which is still linked
    // afterwards.
    model->links().linkHere(line(2, 400));
    EXPECT_FALSE(bindings.pendingLinkAnchor()) << "the cross-reference goes first";
    EXPECT_TRUE(bindings.linkingCommentId());
    ASSERT_TRUE(onlyCrossRef());

    // The next selection becomes the comment's second anchor and ends its link.
    model->links().linkHere(line(3, 400, QStringLiteral("added passage")));
    EXPECT_FALSE(bindings.linkingCommentId());
    ASSERT_TRUE(waitUntil([&] { return workspace->cards().first().anchors.size() == 2; }));
    EXPECT_EQ(workspace->cards().first().anchors[1].quoteExact, QStringLiteral("added passage"));
    // Regular width: the card is revealed and the label sheet asks for the new source's label.
    ASSERT_TRUE(waitUntil(
        [&] { return model->comments().labelTarget() && model->comments().labelTarget()->id == commentId; }));
    // The label sheet asks about anchor index 1, the new passage, while the card is focused and
    // the notes are shown.
    EXPECT_EQ(model->comments().labelTarget()->anchorIndex, 1);
    EXPECT_EQ(model->comments().focusCardId(), commentId);
    EXPECT_TRUE(bindings.showNotes());
}

TEST_F(LinkFlow, InCompactWidthACommentThatGainsAPassageReopensInTheEditor) {
    auto model = paneFor(document);
    // In compact width the comment reopens in the editor, not in the label sheet.
    model->setCompact(true);
    const WorkspaceAnchor first{.documentId = document.id, .quoteExact = QStringLiteral("first passage")};
    const QUuid commentId =
        await(workspace->addComment(QStringLiteral("typed"), {first}, CanvasRect{28, 96, 240, 130})).id;
    bindings.setLinkingCommentId(commentId);
    model->handleMenuAction(ReaderMenuAction::LinkHere, line(0, 400));
    ASSERT_TRUE(waitUntil([&] { return model->comments().editingComment().has_value(); }));
    // The edit target carries the comment id, the first anchor's quote, the typed text and no
    // label.
    EXPECT_EQ(*model->comments().editingComment(),
              (CommentEditTarget{commentId, QStringLiteral("first passage"), QStringLiteral("typed"),
                                 std::nullopt}));
    EXPECT_FALSE(model->comments().labelTarget());
}

TEST_F(LinkFlow, SavedLabelsAreTrimmedAndGoToTheObjectOrToOneSource) {
    auto model = paneFor(document);
    const WorkspaceObject crossRef = await(workspace->addCrossRef(WorkspaceAnchor{.documentId = document.id},
                                                                  WorkspaceAnchor{.documentId = other.id}));
    const QList<WorkspaceAnchor> sources(3, WorkspaceAnchor{.documentId = document.id});
    const QUuid commentId = await(workspace->addComment(QString(), sources, CanvasRect{})).id;

    // With no anchor index, a label becomes the object's own text; with an index, it goes to that
    // anchor alone. In both cases it is trimmed first.
    model->links().saveLinkLabel(QStringLiteral("  Relied on \n"),
                                 LinkLabelTarget{crossRef.id, std::nullopt, {}});
    model->links().saveLinkLabel(QStringLiteral(" Relied on "), LinkLabelTarget{commentId, 2, {}});
    ASSERT_TRUE(waitUntil([&] {
        return workspace->crossRefs().first().text == QStringLiteral("Relied on") &&
               workspace->cards().first().anchors[2].label == QStringLiteral("Relied on");
    }));
    // Only anchor 2 was labelled, so its neighbour at index 1 has none.
    EXPECT_FALSE(workspace->cards().first().anchors[1].label);

    // A blank label is stored as none, never as an empty text.
    model->links().saveLinkLabel(QStringLiteral("   "), LinkLabelTarget{commentId, 2, {}});
    // A blank label removes the label from anchor 2. The cross-reference's text is still expected
    // to read "Relied on" afterwards.
    model->links().saveLinkLabel(QStringLiteral("   "), LinkLabelTarget{crossRef.id, std::nullopt, {}});
    ASSERT_TRUE(waitUntil([&] { return !workspace->cards().first().anchors[2].label; }));
    EXPECT_EQ(workspace->crossRefs().first().text, QStringLiteral("Relied on"));
}

} // namespace
