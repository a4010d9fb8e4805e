#include "pdf/AnnotationStore.h"

#include "pdf/InkDrawing.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

namespace {

InkStroke stroke(double x) {
    return InkStroke{{{x, 10}, {x + 5, 20}}, 3, QStringLiteral("#0A84FF"), false};
}

// The x of each stroke's first point, in order; nothing when the JSON does not decode.
std::optional<QList<double>> firstXs(const QByteArray& json) {
    auto drawing = InkDrawing::fromJson(json);
    if (!drawing)
        return std::nullopt;
    QList<double> xs;
    for (const InkStroke& s : drawing->strokes)
        xs.append(s.points.isEmpty() ? -1 : s.points.first().x());
    return xs;
}

ReaderAnnotation highlight(qint64 page, QList<Quad> quads) {
    return {QUuid::createUuid(), ReaderAnnotation::Kind::Highlight, page,
            std::move(quads),    QStringLiteral("#FFD60A"),         std::nullopt};
}

TEST(AnnotationStoreInk, UndoAndRedoReturnTheWholePage) {
    AnnotationStore store;
    QSignalSpy canUndoChanges(&store, &AnnotationStore::undoRedoChanged);

    auto afterA = store.addStroke(stroke(1), 2);
    ASSERT_TRUE(afterA);
    EXPECT_EQ(firstXs(*afterA), QList<double>{1});
    EXPECT_EQ(store.undoCount(), 1);
    EXPECT_EQ(firstXs(*store.addStroke(stroke(2), 2)), (QList<double>{1, 2}));

    // Each step is (undo or redo, page, strokes of the page afterwards).
    struct Step {
        bool undo;
        QList<double> strokes;
        qsizetype undoSize, redoSize;
    };
    const Step steps[] = {{true, {1}, 1, 1}, {true, {}, 0, 2}, {false, {1}, 1, 1}};
    for (const Step& step : steps) {
        auto result = step.undo ? store.undo() : store.redo();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->page, 2);
        EXPECT_EQ(firstXs(result->json), step.strokes);
        EXPECT_EQ(store.inkByPage().value(2), result->json);
        EXPECT_EQ(store.undoCount(), step.undoSize);
        EXPECT_EQ(store.redoCount(), step.redoSize);
    }
    // An emptied page is written as a drawing with no strokes, not left out.
    store.undo();
    EXPECT_EQ(store.inkByPage().value(2), R"({"strokes":[]})");
    store.redo();

    // A new stroke drops the undone commands: B can no longer come back.
    EXPECT_EQ(firstXs(*store.addStroke(stroke(3), 2)), (QList<double>{1, 3}));
    EXPECT_EQ(store.redoCount(), 0);
    EXPECT_FALSE(store.redo());
    EXPECT_GE(canUndoChanges.count(), 2);
}

TEST(AnnotationStoreInk, AnEmptyHistoryChangesNothing) {
    AnnotationStore store;
    store.setInk({{0, InkDrawing{{stroke(1)}}.toJson()}});
    auto before = store.inkByPage();
    EXPECT_FALSE(store.undo());
    EXPECT_FALSE(store.redo());
    EXPECT_EQ(store.inkByPage(), before);
}

TEST(AnnotationStoreInk, UndoAfterReplacedInkRemovesTheLastStrokeOfTheNewInk) {
    AnnotationStore store;
    store.addStroke(stroke(1), 2);
    store.setInk({{2, InkDrawing{{stroke(10), stroke(11), stroke(12)}}.toJson()}});
    EXPECT_EQ(store.undoCount(), 1); // replacing ink keeps the history
    auto result = store.undo();
    ASSERT_TRUE(result);
    EXPECT_EQ(firstXs(result->json), (QList<double>{10, 11}));
}

// Ink replaced from elsewhere takes its pages' commands out of the history, done and undone alike;
// the other pages' commands keep their order and their side of the position.
TEST(AnnotationStoreInk, ForgettingPagesKeepsTheOtherPagesHistoryInPlace) {
    AnnotationStore store;
    QSignalSpy changes(&store, &AnnotationStore::undoRedoChanged);
    store.addStroke(stroke(1), 1);
    store.addStroke(stroke(2), 2);
    store.addStroke(stroke(3), 1);
    store.addStroke(stroke(4), 2);
    ASSERT_TRUE(store.undo()); // page 2's stroke 4
    ASSERT_TRUE(store.undo()); // page 1's stroke 3
    ASSERT_EQ(store.undoCount(), 2);
    changes.clear();

    store.forgetHistory({1});
    EXPECT_EQ(store.undoCount(), 1);
    EXPECT_EQ(store.redoCount(), 1);
    EXPECT_EQ(changes.count(), 0) << "both directions still have a command";
    auto redone = store.redo();
    ASSERT_TRUE(redone);
    EXPECT_EQ(redone->page, 2);
    EXPECT_EQ(firstXs(redone->json), (QList<double>{2, 4}));
    auto undone = store.undo();
    ASSERT_TRUE(undone);
    EXPECT_EQ(firstXs(undone->json), QList<double>{2});
    undone = store.undo();
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->page, 2);
    EXPECT_EQ(firstXs(undone->json), QList<double>{});
    EXPECT_FALSE(store.undo()) << "page 1's commands are gone";
    EXPECT_EQ(firstXs(store.inkByPage().value(1)), (QList<double>{1}));

    changes.clear();
    store.forgetHistory({2});
    EXPECT_FALSE(store.canUndo());
    EXPECT_FALSE(store.canRedo());
    EXPECT_EQ(changes.count(), 1);
}

TEST(AnnotationStoreInk, StrokesStayOnTheirOwnPages) {
    AnnotationStore store;
    store.addStroke(stroke(1), 0);
    store.addStroke(stroke(2), 5);
    auto result = store.undo();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->page, 5);
    EXPECT_EQ(firstXs(store.inkByPage().value(0)), QList<double>{1});
}

// Ink that cannot be read is somebody's data: a stroke, undo or redo must not save an empty or
// partial drawing over it.
TEST(AnnotationStoreInk, UnreadableInkIsNeverOverwritten) {
    const QByteArray damaged = R"({"strokes":[{"points":"x"}]})";
    AnnotationStore store;
    store.addStroke(stroke(1), 3); // an entry for page 3
    store.setInk({{3, damaged}});

    EXPECT_FALSE(store.addStroke(stroke(2), 3));
    EXPECT_EQ(store.inkByPage().value(3), damaged);
    EXPECT_EQ(store.undoCount(), 1);

    EXPECT_FALSE(store.undo()); // nothing to save; the command that cannot be applied is dropped
    EXPECT_EQ(store.inkByPage().value(3), damaged);
    EXPECT_EQ(store.undoCount(), 0);
    EXPECT_EQ(store.redoCount(), 0);

    // The same for a redo: an undone command whose page became unreadable goes.
    store.addStroke(stroke(5), 4);
    ASSERT_TRUE(store.undo());
    store.setInk({{4, damaged}});
    EXPECT_FALSE(store.redo());
    EXPECT_EQ(store.inkByPage().value(4), damaged);
    EXPECT_EQ(store.redoCount(), 0);
}

TEST(AnnotationStoreInk, RefusesStrokesWithNumbersThatAreNotFinite) {
    AnnotationStore store;
    InkStroke bad = stroke(1);
    bad.points.append(QPointF(std::numeric_limits<double>::quiet_NaN(), 1));
    EXPECT_FALSE(store.addStroke(bad, 0));
    bad = stroke(1);
    bad.width = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(store.addStroke(bad, 0));
    EXPECT_TRUE(store.inkByPage().isEmpty());
    EXPECT_EQ(store.undoCount(), 0);
}

TEST(AnnotationStoreAnnotations, GroupsAddsAndRemovesByPage) {
    ReaderAnnotation a = highlight(1, {{72, 700, 200, 12}});
    ReaderAnnotation b = highlight(3, {{72, 600, 100, 12}});
    ReaderAnnotation c = highlight(1, {{72, 500, 100, 12}});
    AnnotationStore store({a, b});
    EXPECT_EQ(store.byPage().value(1), QList<ReaderAnnotation>{a});
    store.add(c);
    EXPECT_EQ(store.byPage().value(1), (QList<ReaderAnnotation>{a, c}));

    store.removeAnnotations({b.id}, 1); // not on page 1
    EXPECT_EQ(store.byPage().value(1), (QList<ReaderAnnotation>{a, c}));
    store.removeAnnotations({a.id}, 9); // page without a list: nothing, and no list is made
    EXPECT_FALSE(store.byPage().contains(9));
    store.removeAnnotations({a.id, c.id}, 1);
    EXPECT_TRUE(store.byPage().contains(1)); // emptied lists stay
    EXPECT_TRUE(store.byPage().value(1).isEmpty());

    store.setAnnotations({c});
    EXPECT_FALSE(store.byPage().contains(3));
    EXPECT_EQ(store.byPage().value(1), QList<ReaderAnnotation>{c});
}

TEST(AnnotationStoreAnnotations, FindsAnnotationsThatTouchARectangleOnce) {
    ReaderAnnotation twoLines = highlight(0, {{72, 700, 200, 12}, {72, 686, 150, 12}});
    ReaderAnnotation elsewhere = highlight(0, {{300, 100, 50, 12}});
    AnnotationStore store({twoLines, elsewhere});
    EXPECT_EQ(store.annotations(0, QRectF(100, 690, 10, 30)), QSet<QUuid>{twoLines.id});
    EXPECT_EQ(store.annotations(0, QRectF(0, 0, 612, 792)), (QSet<QUuid>{twoLines.id, elsewhere.id}));
    EXPECT_TRUE(store.annotations(1, QRectF(0, 0, 612, 792)).isEmpty());
    EXPECT_TRUE(store.annotations(0, QRectF(400, 400, 10, 10)).isEmpty());
}

// Selecting lines 1 and 3 must not remove the highlight on line 2, although line 2 lies inside the
// union of the selected lines.
TEST(AnnotationStoreAnnotations, RemoveHighlightMatchesSelectedLinesNotTheirUnion) {
    ReaderAnnotation line1 = highlight(0, {{72, 700, 200, 12}});
    ReaderAnnotation line2 = highlight(0, {{72, 686, 200, 12}});
    ReaderAnnotation line3 = highlight(0, {{72, 672, 200, 12}});
    AnnotationStore store({line1, line2, line3});
    QList<Quad> selected{{80, 701, 50, 10}, {80, 673, 50, 10}};
    EXPECT_EQ(store.annotations(0, selected), (QSet<QUuid>{line1.id, line3.id}));
    // Lines that only share an edge do not count as touching.
    EXPECT_TRUE(store.annotations(0, QList<Quad>{{72, 712, 200, 12}}).isEmpty());
}

} // namespace
