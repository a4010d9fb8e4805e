#include "LinksTestSupport.h"

namespace {

class PassageActions : public LinksTest {};

const SelectionInfo kTwoPages{
    .quadsByPage = {{2, {Quad{72, 500, 200, 12}, Quad{72, 486, 120, 12}}}, {3, {Quad{72, 700, 90, 12}}}},
    .quote = QStringLiteral("whole text over both pages")};

TEST_F(PassageActions, HighlightMarksEveryPageButACommentMarksAndAnchorsOnlyTheLowest) {
    auto model = loadedModel();
    model->handleMenuAction(ReaderMenuAction::Highlight, kTwoPages);
    ASSERT_TRUE(waitUntil([&] { return workspace->documentAnnotationsNow(document.id).size() == 2; }));
    for (const ReaderAnnotation& a : workspace->documentAnnotationsNow(document.id))
        EXPECT_EQ(a.quote, kTwoPages.quote) << "each page quotes the whole selection";

    auto fresh =
        std::make_shared<WorkspaceController>(projectId, projectId, dir.filePath(QStringLiteral("b.json")),
                                              nullptr, WorkspaceController::ProvisionSpace{}, clock);
    workspace = fresh;
    model = loadedModel();
    model->handleMenuAction(ReaderMenuAction::Comment, kTwoPages);
    const QList<ReaderAnnotation> marked = storeAnnotations(*model);
    ASSERT_EQ(marked.size(), 1);
    EXPECT_EQ(marked[0].pageIndex, 2);
    EXPECT_EQ(marked[0].colorHex, QStringLiteral("#FFD60A"));
    ASSERT_TRUE(waitForCount([&] { return cardCount(); }, 1));
    const WorkspaceObject comment = workspace->cards().first();
    EXPECT_EQ(comment.kind, WorkspaceObjectKind::comment);
    EXPECT_EQ(comment.text.value_or(QStringLiteral("<none>")), QString());
    ASSERT_EQ(comment.anchors.size(), 1);
    EXPECT_EQ(comment.anchors[0].documentId, document.id);
    EXPECT_EQ(comment.anchors[0].pageIndex, 2);
    EXPECT_EQ(comment.anchors[0].quads,
              (QList<QList<double>>{quadList(Quad{72, 500, 200, 12}), quadList(Quad{72, 486, 120, 12})}));
    EXPECT_EQ(comment.anchors[0].quoteExact, kTwoPages.quote);
    EXPECT_EQ(workspace->documentAnnotationsNow(document.id).size(), 1)
        << "the comment's highlight is stored";

    // Regular width: the notes show with the new card focused for 2 s.
    ASSERT_TRUE(waitUntil([&] { return model->comments().focusCardId().has_value(); }));
    EXPECT_TRUE(bindings.showNotes());
    EXPECT_EQ(model->comments().focusCardId(), comment.id);
    clock->advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(model->comments().focusCardId(), comment.id);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(model->comments().focusCardId());
}

TEST_F(PassageActions, NewCardsTakeFiveSlotsDownTheCanvas) {
    struct Case {
        int existing;
        double y;
    };
    for (const Case c : {Case{0, 96}, Case{4, 624}, Case{5, 96}}) {
        workspace = std::make_shared<WorkspaceController>(
            projectId, projectId, dir.filePath(QString::number(c.existing) + ".json"), nullptr,
            WorkspaceController::ProvisionSpace{}, clock);
        auto model = loadedModel();
        for (int i = 0; i < c.existing; ++i)
            await(workspace->addExcerpt(QStringLiteral("earlier"), WorkspaceAnchor{.documentId = document.id},
                                        CanvasRect{0, 0, 10, 10}));
        model->handleMenuAction(ReaderMenuAction::Comment, line(0, 500));
        ASSERT_TRUE(waitForCount([&] { return cardCount(); }, c.existing + 1));
        model->handleMenuAction(ReaderMenuAction::Excerpt, line(0, 400, QStringLiteral("excerpted words")));
        ASSERT_TRUE(waitForCount([&] { return cardCount(); }, c.existing + 2));

        std::optional<WorkspaceObject> comment, excerpt;
        for (const WorkspaceObject& card : workspace->cards()) {
            if (card.kind == WorkspaceObjectKind::comment)
                comment = card;
            else if (card.text == QStringLiteral("excerpted words"))
                excerpt = card;
        }
        ASSERT_TRUE(comment && excerpt);
        EXPECT_EQ(comment->canvas, (CanvasRect{28, c.y, 240, 130})) << c.existing << " cards before";
        // The excerpt came one card later.
        EXPECT_EQ(excerpt->canvas, (CanvasRect{28, 96 + 132.0 * ((c.existing + 1) % 5), 240, 124}));
        EXPECT_FALSE(excerpt->color);
    }
}

TEST_F(PassageActions, AnExcerptOpensTheNotesAtOnceAndACompactCommentOpensTheEditor) {
    auto model = loadedModel();
    model->setCompact(true);
    model->handleMenuAction(ReaderMenuAction::Excerpt, kTwoPages);
    EXPECT_TRUE(bindings.showNotes()) << "before the excerpt is stored";
    bindings.setShowNotes(false);

    model->handleMenuAction(ReaderMenuAction::Comment, kTwoPages);
    ASSERT_TRUE(waitUntil([&] { return model->comments().editingComment().has_value(); }));
    const CommentEditTarget target = *model->comments().editingComment();
    EXPECT_EQ(target.quote, kTwoPages.quote);
    EXPECT_EQ(target.initialText, QString());
    EXPECT_FALSE(target.initialInk);
    EXPECT_FALSE(bindings.showNotes());
    EXPECT_FALSE(model->comments().focusCardId());

    // A selection without pages makes nothing at all.
    model->handleMenuAction(ReaderMenuAction::Excerpt, SelectionInfo{});
    model->handleMenuAction(ReaderMenuAction::Comment, SelectionInfo{});
    EXPECT_FALSE(bindings.showNotes());
    EXPECT_EQ(cardCount(), 2);
}

// Line 1 is selected from its middle, line 2 from further left. A highlight on the unselected start
// of line 1 lies inside the band of the two lines but touches no selected line: it stays.
TEST_F(PassageActions, RemoveHighlightTakesOnlyHighlightsTouchingASelectedLine) {
    auto model = loadedModel();
    const auto highlight = [&](QList<Quad> quads) {
        model->markup().addHighlight(QStringLiteral("#FFD60A"), selection({{0, quads}}));
    };
    // The store lists a page's highlights in the workspace's order: tell them apart by their quads.
    const auto idsOf = [&](const QList<QList<Quad>>& quadsOfEach) {
        QSet<QUuid> ids;
        for (const ReaderAnnotation& a : storeAnnotations(*model))
            if (quadsOfEach.contains(a.quads))
                ids.insert(a.id);
        return ids;
    };
    const QList<Quad> lineStart{Quad{72, 700, 100, 12}}, elsewhere{Quad{72, 300, 100, 12}};
    highlight({Quad{250, 700, 150, 12}, Quad{72, 686, 80, 12}}); // partly selected, two lines
    highlight({Quad{250, 700, 150, 12}});                        // the same words highlighted twice
    highlight(lineStart);                                        // start of line 1, not selected
    highlight(elsewhere);                                        // elsewhere on the page
    ASSERT_TRUE(waitUntil([&] { return workspace->documentAnnotationsNow(document.id).size() == 4; }));
    const QSet<QUuid> untouched = idsOf({lineStart, elsewhere});
    ASSERT_EQ(untouched.size(), 2);

    model->handleMenuAction(ReaderMenuAction::RemoveHighlight,
                            selection({{0, {Quad{200, 700, 200, 12}, Quad{60, 686, 240, 12}}}}));
    EXPECT_FALSE(model->nothingToRemove());
    const QList<ReaderAnnotation> after = storeAnnotations(*model);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ((QSet<QUuid>{after[0].id, after[1].id}), untouched);
    ASSERT_TRUE(waitUntil([&] { return workspace->documentAnnotationsNow(document.id).size() == 2; }));

    model->handleMenuAction(ReaderMenuAction::RemoveHighlight, line(1, 500));
    EXPECT_TRUE(model->nothingToRemove());
    EXPECT_EQ(storeAnnotations(*model).size(), 2);
}

TEST_F(PassageActions, ACrossReferenceEndIsMarkedFromItsStoredQuads) {
    auto model = loadedModel();
    const QUuid other = QUuid::createUuid();
    struct Case {
        WorkspaceAnchor anchor;
        QList<Quad> drawn;   // in the open document's store
        int storedHere;      // highlight objects of the open document afterwards
        int storedElsewhere; // of the other document
    };
    const QList<double> run = quadList(Quad{10, 20, 30, 40});
    EXPECT_EQ(run, (QList<double>{10, 60, 40, 60, 10, 20, 40, 20}));
    const Case cases[] = {
        {{.documentId = document.id, .pageIndex = 1, .quads = {run}, .quoteExact = QStringLiteral("q")},
         {Quad{10, 20, 30, 40}},
         1,
         0},
        // A short run gives no quad; the good one still counts.
        {{.documentId = document.id, .pageIndex = 2, .quads = {{1, 2, 3, 4, 5, 6}, run}},
         {Quad{10, 20, 30, 40}},
         2,
         0},
        {{.documentId = document.id, .pageIndex = 3, .quads = {{1, 2, 3, 4, 5, 6}}}, {}, 2, 0},
        {{.documentId = document.id}, {}, 2, 0}, // a whole document is not marked
        {{.documentId = other, .pageIndex = 0, .quads = {run}}, {}, 2, 1},
    };
    for (const Case& c : cases) {
        model->links().highlightAnchor(c.anchor);
        const QList<ReaderAnnotation> onPage = model->markup().store().byPage().value(c.anchor.pageIndex);
        if (c.drawn.isEmpty() || c.anchor.documentId != document.id) {
            EXPECT_TRUE(c.anchor.documentId != document.id || onPage.isEmpty()) << c.anchor.pageIndex;
        } else {
            ASSERT_EQ(onPage.size(), 1);
            EXPECT_EQ(onPage[0].quads, c.drawn);
            EXPECT_EQ(onPage[0].colorHex, QStringLiteral("#30B0C7"));
            EXPECT_EQ(onPage[0].quote, c.anchor.quoteExact.value_or(QString()));
        }
        EXPECT_TRUE(waitUntil([&] {
            return workspace->documentAnnotationsNow(document.id).size() == c.storedHere &&
                   workspace->documentAnnotationsNow(other).size() == c.storedElsewhere;
        }));
    }
    EXPECT_EQ(storeAnnotations(*model).size(), 2) << "nothing of the other document is drawn here";
}

} // namespace
