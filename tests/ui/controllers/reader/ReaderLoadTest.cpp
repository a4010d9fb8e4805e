#include "FileWorkspacePersistence.h"
#include "ReaderTestSupport.h"
#include "workspace/AnnotationMapping.h"

namespace {

class ReaderLoad : public ReaderTest {
protected:
    static ReaderAnnotation ownHighlight(qint64 page, double y) {
        return ReaderAnnotation{.id = QUuid::createUuid(),
                                .pageIndex = page,
                                .quads = {Quad{72, y, 200, 14}},
                                .colorHex = QStringLiteral("#FFD60A"),
                                .quote = QStringLiteral("a passage")};
    }
    static qsizetype annotationCount(const AnnotationStore& store) {
        qsizetype n = 0;
        for (const auto& page : store.byPage())
            n += page.size();
        return n;
    }
};

TEST_F(ReaderLoad, ImportsTheDocumentsOwnAnnotationsOnceSeedsSampleCardsAndFillsThePage) {
    document = makeDocument({ownHighlight(0, 600), ownHighlight(1, 500)});
    {
        DocumentMarkup markup(workspace, document, clock);
        EXPECT_FALSE(markup.isFilled());
        await(markup.load(std::nullopt));
        EXPECT_TRUE(markup.isFilled());
        EXPECT_EQ(annotationCount(markup.store()), 2);
        EXPECT_EQ(markup.store().byPage().value(1).value(0).id, document.annotations[1].id);
    }
    const qsizetype objects = workspace->store()->allObjects().size();
    EXPECT_FALSE(workspace->cards().isEmpty()) << "sample cards in an empty workspace";
    EXPECT_EQ(objects, 2 + workspace->cards().size());

    // Opened again, and with more annotations in the library record: nothing new is imported.
    document.annotations.append(ownHighlight(2, 400));
    DocumentMarkup again(workspace, document, clock);
    await(again.load(std::nullopt));
    EXPECT_EQ(workspace->store()->allObjects().size(), objects);
    EXPECT_EQ(annotationCount(again.store()), 2);
}

TEST_F(ReaderLoad, FillsThePagesInkFromTheWorkspace) {
    await(workspace->load());
    await(workspace->savePageInk(document.id, 3, InkDrawing{{stroke(40)}}.toJson()));
    DocumentMarkup markup(workspace, document, clock);
    await(markup.load(std::nullopt));
    EXPECT_EQ(strokeXs(markup.store().inkByPage().value(3)), QList<double>{40});
}

struct PendingCase {
    const char* name;
    std::optional<WorkspaceAnchor> anchor;
    bool scrolls;
};

TEST_F(ReaderLoad, APendingPassageIsShownOnlyWhenItHasQuadsAndOnly450MillisecondsAfterTheFill) {
    const WorkspaceAnchor passage{
        .documentId = document.id,
        .pageIndex = 4,
        .quads = {quadList(Quad{72, 300, 100, 12}), quadList(Quad{72, 286, 60, 12})}};
    const WorkspaceAnchor wholeDocument{.documentId = document.id};
    const PendingCase cases[] = {
        {"passage", passage, true}, {"whole document", wholeDocument, false}, {"none", std::nullopt, false}};
    for (const auto& c : cases) {
        DocumentMarkup markup(workspace, document, clock);
        std::optional<AnchorNavTarget> target;
        QObject::connect(&markup, &DocumentMarkup::navigationRequested,
                         [&](const AnchorNavTarget& t) { target = t; });
        auto run = markup.load(c.anchor);
        ASSERT_TRUE(waitUntil([&] { return markup.isFilled(); })) << c.name;
        clock->advance(std::chrono::milliseconds(449));
        EXPECT_FALSE(target) << c.name << ": not before the delay";
        clock->advance(std::chrono::milliseconds(1));
        EXPECT_EQ(target.has_value(), c.scrolls) << c.name;
        if (target) {
            EXPECT_EQ(target->pageIndex, 4);
            EXPECT_EQ(target->rect, QRectF(72, 286, 100, 26));
        }
        EXPECT_EQ(clock->sleeperCount(), 0) << c.name;
    }
}

TEST_F(ReaderLoad, APaneClosedDuringTheWaitDoesNotScroll) {
    const WorkspaceAnchor passage{
        .documentId = document.id, .pageIndex = 1, .quads = {quadList(Quad{1, 2, 3, 4})}};
    auto markup = std::make_unique<DocumentMarkup>(workspace, document, clock);
    bool scrolled = false;
    QObject::connect(markup.get(), &DocumentMarkup::navigationRequested, [&] { scrolled = true; });
    auto run = markup->load(passage);
    ASSERT_TRUE(waitUntil([&] { return clock->sleeperCount() == 1; }));
    markup.reset();
    clock->advance(std::chrono::seconds(1));
    EXPECT_FALSE(scrolled);
}

TEST_F(ReaderLoad, AStrokeMadeBeforeTheLoadFilledTheStoreIsRefused) {
    // A workspace file with a card, so that the load's first step reports a change of the cards:
    // a moment when the workspace has been read but the page's ink not yet filled in.
    const QString seeded = dir.filePath(QStringLiteral("seeded.json"));
    {
        WorkspaceController earlier(projectId, projectId, seeded, nullptr, {}, clock);
        await(earlier.load());
        await(earlier.addComment(QStringLiteral("a card"), {}, CanvasRect{0, 0, 10, 10}));
        await(earlier.store()->persist());
    }
    workspace = std::make_shared<WorkspaceController>(projectId, projectId, seeded, nullptr,
                                                      WorkspaceController::ProvisionSpace{}, clock);
    auto model = makeModel();
    bool checkedMidLoad = false;
    QObject::connect(workspace.get(), &WorkspaceController::cardsChanged, [&] {
        checkedMidLoad = true;
        EXPECT_FALSE(model->inkReady());
        model->setInkTool(InkTool::Pen);
        EXPECT_FALSE(model->inkTool()) << "the tools wait for the load";
        EXPECT_FALSE(model->captureStroke({QPointF(1, 1), QPointF(5, 5)}, 0, InkTool::Pen));
        EXPECT_TRUE(model->markup().store().inkByPage().isEmpty());
    });
    EXPECT_FALSE(model->captureStroke({QPointF(1, 1), QPointF(5, 5)}, 0, InkTool::Pen))
        << "nor before it starts";
    model->start();
    ASSERT_TRUE(waitUntil([&] { return model->inkReady(); }));
    EXPECT_TRUE(checkedMidLoad);
    QObject::disconnect(workspace.get(), &WorkspaceController::cardsChanged, nullptr, nullptr);

    model->setInkTool(InkTool::Pen);
    EXPECT_EQ(model->inkTool(), InkTool::Pen);
    EXPECT_TRUE(model->captureStroke({QPointF(1, 1), QPointF(5, 5)}, 0, InkTool::Pen));
}

TEST_F(ReaderLoad, SavesOfOnePageLandInTheOrderOfTheChanges) {
    auto model = loadedModel();
    DocumentMarkup& markup = model->markup();
    // Quick changes, none awaited: strokes at x 10, 20, 30, two undos, one redo.
    for (double x : {10, 20, 30})
        ASSERT_TRUE(markup.addStroke(stroke(x), 1));
    markup.stepInkHistory(true);
    markup.stepInkHistory(true);
    markup.stepInkHistory(false);
    const QList<double> expected{10, 20};
    EXPECT_EQ(strokeXs(markup.store().inkByPage().value(1)), expected);
    EXPECT_EQ(workspaceInk(1), expected);

    // And so does the file, read back by a fresh store.
    await(workspace->store()->persist());
    auto fileStore = WorkspaceStore::create(
        std::make_shared<FileWorkspacePersistence>(dir.filePath(QStringLiteral("ws.json"))));
    await(fileStore->hydrate());
    QList<WorkspaceObject> ink;
    for (const WorkspaceObject& o : fileStore->allObjects())
        if (o.kind == WorkspaceObjectKind::ink)
            ink.append(o);
    ASSERT_EQ(ink.size(), 1);
    EXPECT_EQ(strokeXs(ink[0].inkData.value_or(QByteArray())), expected);
}

} // namespace
