/*
 * Checks the mapping between ReaderAnnotation and WorkspaceObject, and the annotation methods of
 * the workspace controller. The mapping tests cover quadList's eight-number layout, which objects
 * map back to an annotation, default colour and quote, and boundingRect over lists of numbers. The
 * fixture tests put objects into a loaded workspace and read them back through
 * documentAnnotations. They also drive addDocumentHighlight and seedDocumentAnnotationsIfNeeded
 * and inspect the store's objects and outbox.
 */
#include "WorkspaceTestSupport.h"

namespace {

class Annotations : public WorkspaceTest {};

TEST(AnnotationMapping, QuadStoresAsEightNumbersAndReadsBack) {
    // Quad{10, 20, 30, 5} is x 10, y 20, width 30, height 5. It is stored as the corners (10,25),
    // (40,25), (10,20) and (40,20): the corners at y plus height come first.
    EXPECT_EQ(quadList(Quad{10, 20, 30, 5}), (QList<double>{10, 25, 40, 25, 10, 20, 40, 20}));

    const QUuid doc = QUuid::createUuid();
    const ReaderAnnotation a{.id = QUuid::createUuid(),
                             .kind = ReaderAnnotation::Kind::Underline,
                             .pageIndex = 3,
                             .quads = {Quad{10, 20, 30, 5}, Quad{10, 8, 12.5, 5}},
                             .colorHex = QStringLiteral("#0A84FF"),
                             .quote = QStringLiteral("two lines")};
    // The remaining ids are left null; the round trip back to an annotation must still give an
    // equal value.
    const WorkspaceObject o = annotationObject(a, doc, QUuid(), QUuid(), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(o.id, a.id);
    EXPECT_EQ(o.kind, WorkspaceObjectKind::underline);
    EXPECT_EQ(o.coordSpace, CoordSpace::document);
    ASSERT_EQ(o.anchors.size(), 1);
    EXPECT_EQ(o.anchors[0].documentId, doc);
    EXPECT_EQ(o.anchors[0].quads.size(), 2);
    EXPECT_FALSE(o.anchors[0].label);
    EXPECT_EQ(workspaceObjectToReaderAnnotation(o), a);
}

// Only a document-space object of a text-annotation kind maps back, and only when its first anchor
// has a list of at least eight numbers. Each row breaks one of these conditions, apart from the
// plain highlight.
TEST(AnnotationMapping, ObjectsThatAreNotTextAnnotationsShowNothing) {
    const QUuid doc = QUuid::createUuid();
    const auto base = [&] {
        return WorkspaceObject{
            .id = QUuid::createUuid(),
            .kind = WorkspaceObjectKind::highlight,
            .coordSpace = CoordSpace::document,
            .anchors = {WorkspaceAnchor{.documentId = doc, .quads = {{0, 10, 5, 10, 0, 0, 5, 0}}}}};
    };
    struct Case {
        const char* name;
        std::function<void(WorkspaceObject&)> change;
        bool shown;
    };
    const Case cases[] = {
        {"plain highlight", [](WorkspaceObject&) {}, true},
        {"canvas space", [](WorkspaceObject& o) { o.coordSpace = CoordSpace::canvas; }, false},
        {"a comment", [](WorkspaceObject& o) { o.kind = WorkspaceObjectKind::comment; }, false},
        {"no anchors", [](WorkspaceObject& o) { o.anchors.clear(); }, false},
        {"only a 7-number list",
         [](WorkspaceObject& o) {
             // Seven numbers are one short of a whole quad, so the list is ignored.
             o.anchors[0].quads = {{0, 1, 2, 3, 4, 5, 6}};
         },
         false},
        {"no quads", [](WorkspaceObject& o) { o.anchors[0].quads.clear(); }, false},
        {"quads only on a later anchor",
         [&](WorkspaceObject& o) {
             // Quads on the second anchor do not count because mapping reads only the first
             // anchor.
             o.anchors[0].quads.clear();
             o.anchors.append(WorkspaceAnchor{.documentId = doc, .quads = {{0, 10, 5, 10, 0, 0, 5, 0}}});
         },
         false},
    };
    for (const auto& c : cases) {
        WorkspaceObject o = base();
        c.change(o);
        EXPECT_EQ(workspaceObjectToReaderAnnotation(o).has_value(), c.shown) << c.name;
    }
}

// The 10-number list spans x from 0 to 9 and y from -3 to 10, giving Quad{0, -3, 9, 13}. All of
// its points count, not just the first eight. An object with no colour gets "#FFD60A", and one
// with no quote gives none.
TEST(AnnotationMapping, DefaultsAndLongQuadLists) {
    const WorkspaceObject o{.kind = WorkspaceObjectKind::strikeout,
                            .coordSpace = CoordSpace::document,
                            .anchors = {WorkspaceAnchor{
                                .pageIndex = 2, .quads = {{1, 2, 3}, {0, 10, 5, 10, 0, 0, 5, 0, 9, -3}}}}};
    const auto a = workspaceObjectToReaderAnnotation(o);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->colorHex, QStringLiteral("#FFD60A"));
    EXPECT_FALSE(a->quote);
    EXPECT_EQ(a->pageIndex, 2);
    EXPECT_EQ(a->kind, ReaderAnnotation::Kind::Strikeout);
    // The short list is skipped; the long one gives the box around all five points.
    EXPECT_EQ(a->quads, (QList<Quad>{Quad{0, -3, 9, 13}}));
}

// boundingRect joins the boxes of every list with at least eight numbers, or gives nullopt when
// there is none. For example, (0,0,10,10) and (20,5,10,10) span x 0 to 30 and y 0 to 15.
// Zero-height lines at y 100 and 50 still give height 50.
TEST(AnnotationMapping, BoundingRectOfQuadLists) {
    // Builds the eight-number list for a rectangle through WorkspaceAnchor::quad.
    const auto q = [](double x, double y, double w, double h) {
        return WorkspaceAnchor::quad(QRectF(x, y, w, h));
    };
    struct Case {
        const char* name;
        QList<QList<double>> quads;
        std::optional<QRectF> expected;
    };
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"only short lists", {{1, 2, 3, 4, 5, 6, 7}, {}}, std::nullopt},
        {"one rectangle", {q(10, 20, 30, 5)}, QRectF(10, 20, 30, 5)},
        {"two rectangles", {q(0, 0, 10, 10), q(20, 5, 10, 10)}, QRectF(0, 0, 30, 15)},
        {"a short list among them", {{9, 9}, q(20, 5, 10, 10), q(0, 0, 10, 10)}, QRectF(0, 0, 30, 15)},
        {"zero-height lines still count", {q(5, 100, 10, 0), q(5, 50, 20, 0)}, QRectF(5, 50, 20, 50)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boundingRect(c.quads), c.expected) << c.name;
}

// An object shows under the document of its first anchor only. firstInB therefore appears for docB
// and not docA, while the canvas-space highlight and the comment appear for neither.
TEST_F(Annotations, DocumentAnnotationsGoByTheFirstAnchor) {
    auto ws = loaded();
    const auto rect = QList<QRectF>{QRectF(10, 700, 100, 12)};
    const auto inA = object(WorkspaceObjectKind::highlight, CoordSpace::document, {passage(docA, 0, rect)});
    const auto firstInB = object(WorkspaceObjectKind::highlight, CoordSpace::document,
                                 {passage(docB, 0, rect), passage(docA, 0, rect)});
    const auto onCanvas =
        object(WorkspaceObjectKind::highlight, CoordSpace::canvas, {passage(docA, 0, rect)});
    const auto comment = object(WorkspaceObjectKind::comment, CoordSpace::document, {passage(docA, 0, rect)});
    for (const auto& o : {inA, firstInB, onCanvas, comment})
        put(*ws, o);

    const auto shown = await(ws->documentAnnotations(docA));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].id, inA.id);
    EXPECT_EQ(await(ws->documentAnnotations(docB)).size(), 1);
}

// Adding the same annotation again replaces it in place. It stays one object at version 1 with a
// later updatedAt and one outbox entry, and ChangeCounter records no change.
TEST_F(Annotations, AddingTheSameHighlightTwiceKeepsOneObjectAtVersionOne) {
    auto ws = loaded();
    ChangeCounter changes(*ws);
    const auto a = annotation(1, {Quad{10, 20, 30, 5}}, QStringLiteral("#FFD60A"), QStringLiteral("quote"));
    await(ws->addDocumentHighlight(a, docA));
    const QDateTime first = ws->store()->object(a.id)->updatedAt;
    await(ws->addDocumentHighlight(a, docA));

    const auto highlights = ofKind(*ws, WorkspaceObjectKind::highlight);
    ASSERT_EQ(highlights.size(), 1);
    EXPECT_EQ(highlights[0].version, 1);
    EXPECT_GT(highlights[0].updatedAt, first) << "a replacement must reach a server as newer";
    EXPECT_EQ(ws->store()->outbox().size(), 1);
    EXPECT_EQ(changes.total(), 0);
    EXPECT_EQ(await(ws->documentAnnotations(docA)), QList<ReaderAnnotation>{a});
}

// Seeding imports only when no object's first anchor is in docA. A bookmark, an ink page or a
// comment first anchored there blocks it. A comment first anchored in docB, or a project note,
// does not.
TEST_F(Annotations, ImportOnlyIntoAWorkspaceThatHoldsNothingOfTheDocument) {
    struct Case {
        const char* name;
        std::function<void(WorkspaceController&)> before;
        bool imports;
    };
    const Case cases[] = {
        {"empty workspace", [](WorkspaceController&) {}, true},
        {"a bookmark of the document",
         [this](WorkspaceController& c) { await(c.addBookmark(docA, 3, QStringLiteral("b"))); }, false},
        {"an ink page of the document",
         [this](WorkspaceController& c) { await(c.savePageInk(docA, 0, QByteArray("{}"))); }, false},
        {"a card whose first anchor lies there",
         [this](WorkspaceController& c) {
             await(c.addComment(QStringLiteral("c"), QList<WorkspaceAnchor>{pageAnchor(docA, 1)},
                                CanvasRect{}));
         },
         false},
        {"only objects of another document",
         [this](WorkspaceController& c) {
             await(c.addComment(QStringLiteral("c"),
                                QList<WorkspaceAnchor>{pageAnchor(docB, 1), pageAnchor(docA, 1)},
                                CanvasRect{}));
         },
         true},
        {"a project note",
         [](WorkspaceController& c) { await(c.addNote(QStringLiteral("n"), CanvasRect{})); }, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate seed file for each case keeps the cases from sharing stored objects.
        auto ws = loaded(QStringLiteral("seed-%1.json").arg(n++));
        c.before(*ws);
        const int objectsBefore = int(ws->store()->allObjects().size());
        const QList<ReaderAnnotation> own = {annotation(0, {Quad{1, 2, 3, 4}}),
                                             annotation(2, {Quad{5, 6, 7, 8}}), annotation(4, {})};
        await(ws->seedDocumentAnnotationsIfNeeded(own, docA));
        if (!c.imports) {
            EXPECT_EQ(ws->store()->allObjects().size(), objectsBefore);
            continue;
        }
        EXPECT_EQ(ws->store()->allObjects().size(), objectsBefore + 3);
        const QList<Change>& outbox = ws->store()->outbox();
        ASSERT_GE(outbox.size(), 3);
        // The last three outbox entries must be the three imports, in list order and each at
        // version 1.
        for (int i = 0; i < 3; ++i) {
            const Change& change = outbox[outbox.size() - 3 + i];
            EXPECT_EQ(change.entityId, own[i].id) << "imported in the list's order";
            EXPECT_EQ(change.object->version, 1);
        }
        // The one without quads is stored but cannot be shown.
        auto shown = await(ws->documentAnnotations(docA));
        // Sorted by page because the order documentAnnotations returns is not what this checks.
        std::sort(shown.begin(), shown.end(),
                  [](const auto& a, const auto& b) { return a.pageIndex < b.pageIndex; });
        EXPECT_EQ(shown, (QList<ReaderAnnotation>{own[0], own[1]}));

        // A second seed with a new annotation adds nothing, since the first import's objects now
        // sit in docA.
        await(ws->seedDocumentAnnotationsIfNeeded({annotation(9, {Quad{1, 1, 1, 1}})}, docA));
        EXPECT_EQ(ws->store()->allObjects().size(), objectsBefore + 3) << "a second import finds the first";
    }
}

// After the imported annotations are deleted, seeding the same ids again restores none of them.
// Seeding them alongside a new annotation imports only the new one.
TEST_F(Annotations, ImportedAnnotationsDeletedStayDeletedWhenTheDocumentOpensAgain) {
    auto ws = loaded();
    const QList<ReaderAnnotation> own = {annotation(0, {Quad{1, 2, 3, 4}}),
                                         annotation(2, {Quad{5, 6, 7, 8}})};
    await(ws->seedDocumentAnnotationsIfNeeded(own, docA));
    ASSERT_EQ(await(ws->documentAnnotations(docA)).size(), 2);
    for (const ReaderAnnotation& annotation : own)
        await(ws->deleteCard(annotation.id));
    ASSERT_TRUE(await(ws->documentAnnotations(docA)).isEmpty());

    await(ws->seedDocumentAnnotationsIfNeeded(own, docA)); // the document opens again
    EXPECT_TRUE(await(ws->documentAnnotations(docA)).isEmpty());
    // An annotation the document gained since is still imported.
    const ReaderAnnotation added = annotation(3, {Quad{2, 2, 2, 2}});
    // The new annotation sits between the deleted ones to show that position in the list doesn't
    // matter.
    await(ws->seedDocumentAnnotationsIfNeeded({own[0], added, own[1]}, docA));
    EXPECT_EQ(await(ws->documentAnnotations(docA)), QList<ReaderAnnotation>{added});
}

// An empty list must not queue anything for sync.
TEST_F(Annotations, EmptyImportWritesNothing) {
    auto ws = loaded();
    await(ws->seedDocumentAnnotationsIfNeeded({}, docA));
    EXPECT_TRUE(ws->store()->outbox().isEmpty());
}

} // namespace
