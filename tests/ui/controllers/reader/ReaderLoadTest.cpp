/*
 * Tests loading a document's markup into the reader against a WorkspaceController from the
 * ReaderTest fixture. It covers importing the document's own annotations once, filling page ink,
 * following each later workspace change as a full read would, delaying the scroll to a pending
 * passage on the manual clock, refusing strokes until the ink is filled, and keeping quick ink
 * edits in order down to the file. The helpers build a highlight with a fresh id and count
 * annotations across the pages of a store.
 */
#include "ReaderTestSupport.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "workspace/AnnotationMapping.h"

namespace {

class ReaderLoad : public ReaderTest {
protected:
    static ReaderAnnotation ownHighlight(qint64 page, double y) {
        // Fields not named in the initialiser keep their default values.
        return ReaderAnnotation{.id = QUuid::createUuid(),
                                .pageIndex = page,
                                .quads = {Quad{72, y, 200, 14}},
                                .colorHex = QStringLiteral("#FFD60A"),
                                .quote = QStringLiteral("a passage")};
    }
    static qsizetype annotationCount(const AnnotationStore& store) {
        qsizetype n = 0;
        // byPage holds one list per page, so the total is the sum of the list sizes.
        for (const auto& page : store.byPage())
            n += page.size();
        return n;
    }
};

TEST_F(ReaderLoad, ImportsTheDocumentsOwnAnnotationsOnceSeedsSampleCardsAndFillsThePage) {
    // A document that carries two highlights of its own, on pages 0 and 1.
    document = makeDocument({ownHighlight(0, 600), ownHighlight(1, 500)});
    {
        DocumentMarkup markup(workspace, document, clock);
        EXPECT_FALSE(markup.isFilled());
        await(markup.load(std::nullopt));
        EXPECT_TRUE(markup.isFilled());
        EXPECT_EQ(annotationCount(markup.store()), 2);
        // The page 1 list holds the second imported highlight first, with its original id.
        EXPECT_EQ(markup.store().byPage().value(1).value(0).id, document.annotations[1].id);
    }
    // Counted after the first markup has been destroyed, so nothing pending from it can add
    // objects later.
    const qsizetype objects = workspace->store()->allObjects().size();
    EXPECT_FALSE(workspace->cards().isEmpty()) << "sample cards in an empty workspace";
    // Apart from the sample cards, the store holds exactly the two imported highlights.
    EXPECT_EQ(objects, 2 + workspace->cards().size());

    // Opened again, and with more annotations in the library record: nothing new is imported.
    document.annotations.append(ownHighlight(2, 400));
    DocumentMarkup again(workspace, document, clock);
    await(again.load(std::nullopt));
    // The third annotation, added only to the document record, does not change the object count or
    // what the page shows.
    EXPECT_EQ(workspace->store()->allObjects().size(), objects);
    EXPECT_EQ(annotationCount(again.store()), 2);
}

TEST_F(ReaderLoad, FillsThePagesInkFromTheWorkspace) {
    await(workspace->load());
    // Ink is saved for page 3 before any markup for the document exists.
    await(workspace->savePageInk(document.id, 3, InkDrawing{{stroke(40)}}.toJson()));
    DocumentMarkup markup(workspace, document, clock);
    await(markup.load(std::nullopt));
    EXPECT_EQ(strokeXs(markup.store().inkByPage().value(3)), QList<double>{40});
}

// After the load, each change of the workspace reaches the page through the objects it names only:
// whatever the change, the page then shows what a full read of the workspace would give it.
TEST_F(ReaderLoad, ThePageFollowsEveryMarkupChangeAsAFullReadWould) {
    const ReaderAnnotation first = ownHighlight(0, 600), second = ownHighlight(1, 500);
    document = makeDocument({first, second});
    DocumentMarkup markup(workspace, document, clock);
    await(markup.load(std::nullopt));
    WorkspaceStore& store = *workspace->store();
    const auto stored = [&](QUuid id) {
        // Dereferences without a check, so the id must already be in the store.
        return *store.object(id);
    };
    const auto later = [&] {
        // Each edit moves the clock one second on, so its updatedAt is later than every earlier
        // one.
        clock->advance(std::chrono::seconds(1));
        return clock->now();
    };
    // An id other than the open document's, used to move a highlight off this document.
    const QUuid elsewhere = QUuid::createUuid();
    QUuid inkId;

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"a highlight added",
         [&] {
             later();
             await(workspace->addDocumentHighlight(ownHighlight(2, 400), document.id));
         }},
        {"a colour changed by a pull",
         [&] {
             WorkspaceObject o = stored(first.id);
             o.color = QStringLiteral("#34C759");
             o.updatedAt = later();
             // The edit is applied as if it had been pulled, and refresh then brings the workspace
             // up to date.
             store.applyRemote(Change::upsertOf(o));
             await(workspace->refresh());
         }},
        {"a highlight moved to another page",
         [&] {
             WorkspaceObject o = stored(second.id);
             // Moves the second highlight from page 1 to page 3.
             o.anchors[0].pageIndex = 3;
             o.updatedAt = later();
             await(store.upsert(o));
             await(workspace->refresh());
         }},
        {"a highlight moved to another document",
         [&] {
             WorkspaceObject o = stored(first.id);
             o.anchors[0].documentId = elsewhere;
             o.updatedAt = later();
             await(store.upsert(o));
             await(workspace->refresh());
         }},
        {"and back",
         [&] {
             WorkspaceObject o = stored(first.id);
             o.anchors[0].documentId = document.id;
             o.updatedAt = later();
             await(store.upsert(o));
             await(workspace->refresh());
         }},
        {"a highlight deleted",
         [&] {
             later();
             await(workspace->deleteCard(second.id));
         }},
        {"and added back (undo)",
         [&] {
             later();
             ReaderAnnotation again = second;
             // The re-added highlight keeps its id but lands on page 3 instead of page 1.
             again.pageIndex = 3;
             await(workspace->addDocumentHighlight(again, document.id));
         }},
        {"ink on a page",
         [&] {
             later();
             await(workspace->savePageInk(document.id, 1, InkDrawing{{stroke(40)}}.toJson()));
             // Looks up the id of the ink object that savePageInk created, so the next step can
             // delete it.
             for (const WorkspaceObject& o : store.state().objects)
                 if (o.kind == WorkspaceObjectKind::ink)
                     inkId = o.id;
         }},
        {"the ink object deleted",
         [&] {
             later();
             await(workspace->deleteCard(inkId));
         }},
        {"a pull of many highlights",
         [&] {
             QList<Change> pulled;
             for (int i = 0; i < 100; ++i) {
                 // i % 5 spreads the 100 highlights over pages 0 to 4, at y 100 to 199.
                 ReaderAnnotation a = ownHighlight(i % 5, 100 + i);
                 pulled.append(Change::upsertOf(annotationObject(a, document.id, workspace->projectId(),
                                                                 workspace->spaceId(), later())));
             }
             store.applyRemote(pulled);
             await(workspace->refresh());
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // The workspace's full read for this document is the reference the page must match after
        // each step.
        const QList<ReaderAnnotation> now = workspace->documentAnnotationsNow(document.id);
        QSet<ReaderAnnotation> shown;
        for (const auto& page : markup.store().byPage())
            for (const ReaderAnnotation& a : page) {
                // Every annotation must sit in the list of its own page.
                EXPECT_EQ(a.pageIndex, page.first().pageIndex) << "each on its own page";
                shown.insert(a);
            }
        EXPECT_EQ(shown, QSet<ReaderAnnotation>(now.cbegin(), now.cend()));
        EXPECT_EQ(annotationCount(markup.store()), now.size()) << "each once";
        // Copies the hash into a QMap so it can be compared with the ink the store keeps per page.
        QMap<qint64, QByteArray> ink;
        const QHash<qint64, QByteArray> inkNow = workspace->documentInkNow(document.id);
        for (auto it = inkNow.cbegin(); it != inkNow.cend(); ++it)
            ink.insert(it.key(), it.value());
        EXPECT_EQ(markup.store().inkByPage(), ink);
    }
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
        // The returned task is kept in run while the test waits on it.
        auto run = markup.load(c.anchor);
        ASSERT_TRUE(waitUntil([&] { return markup.isFilled(); })) << c.name;
        // At 449 ms after the fill there is no target yet. One more millisecond brings it in the
        // passage case.
        clock->advance(std::chrono::milliseconds(449));
        EXPECT_FALSE(target) << c.name << ": not before the delay";
        clock->advance(std::chrono::milliseconds(1));
        EXPECT_EQ(target.has_value(), c.scrolls) << c.name;
        if (target) {
            EXPECT_EQ(target->pageIndex, 4);
            // The union of the two quads is x 72 to 172 and y 286 to 312, which gives 100 by 26.
            EXPECT_EQ(target->rect, QRectF(72, 286, 100, 26));
        }
        // Whatever the case, no wait is left behind on the clock.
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
    // A single sleeper means the fill is done and the 450 ms wait has begun.
    ASSERT_TRUE(waitUntil([&] { return clock->sleeperCount() == 1; }));
    // The markup is destroyed while its wait is still pending.
    markup.reset();
    clock->advance(std::chrono::seconds(1));
    EXPECT_FALSE(scrolled);
}

TEST_F(ReaderLoad, AStrokeMadeBeforeTheLoadFilledTheStoreIsRefused) {
    // A workspace file with a card, so that the load's first step reports a change of the cards:
    // a moment when the workspace has been read but the page's ink not yet filled in.
    const QString seeded = dir.filePath(QStringLiteral("seeded.json"));
    {
        // A separate controller writes a workspace file holding one card, persists it, and is
        // destroyed at the end of this scope.
        WorkspaceController earlier(projectId, projectId, seeded, nullptr, {}, clock);
        await(earlier.load());
        await(earlier.addComment(QStringLiteral("a card"), {}, CanvasRect{0, 0, 10, 10}));
        await(earlier.store()->persist());
    }
    // The new controller reads that file, so its load reports a change of cards before the page's
    // ink is filled.
    workspace = std::make_shared<WorkspaceController>(projectId, projectId, seeded, nullptr,
                                                      WorkspaceController::ProvisionSpace{}, clock);
    auto model = makeModel();
    bool checkedMidLoad = false;
    // At that point every route to ink is refused: the tool stays unset, the stroke is rejected
    // and the store holds no ink.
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
    // Disconnected so that later card changes, once the ink is ready, do not run the mid-load
    // checks again.
    QObject::disconnect(workspace.get(), &WorkspaceController::cardsChanged, nullptr, nullptr);

    // After the fill the tool sticks and a stroke on page 0 is taken.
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
    // Two undos leave stroke 10, and one redo brings back 20, giving 10 and 20.
    markup.stepInkHistory(true);
    markup.stepInkHistory(true);
    markup.stepInkHistory(false);
    const QList<double> expected{10, 20};
    EXPECT_EQ(strokeXs(markup.store().inkByPage().value(1)), expected);
    // The workspace's copy of page 1 ends in the same order as the page.
    EXPECT_EQ(workspaceInk(1), expected);

    // And so does the file, read back by a fresh store.
    await(workspace->store()->persist());
    // A fresh store over the same file reads back what was persisted.
    auto fileStore = WorkspaceStore::create(
        std::make_shared<FileWorkspacePersistence>(dir.filePath(QStringLiteral("ws.json"))));
    await(fileStore->hydrate());
    QList<WorkspaceObject> ink;
    for (const WorkspaceObject& o : fileStore->allObjects())
        if (o.kind == WorkspaceObjectKind::ink)
            ink.append(o);
    // Page 1's strokes are held in a single ink object.
    ASSERT_EQ(ink.size(), 1);
    EXPECT_EQ(strokeXs(ink[0].inkData.value_or(QByteArray())), expected);
}

} // namespace
