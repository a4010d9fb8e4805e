/*
 * Tests ReadingOrder's pure functions on cards built here, then the same ordering as seen through
 * a workspace's lists. anchor() picks a card's first anchor in a document. top() gives the upper
 * edge of its rectangles. orderedCards sorts by page, then top with higher first, then age.
 * commentNumbers and crossRefNumbers number items per document in that order. The helpers build
 * cards with ids derived from their names, so the expected orders and numbers can be written by
 * name.
 */
#include "workspace/ReadingOrder.h"

#include "WorkspaceTestSupport.h"

namespace {

// A and B are new ids on each run. The cards' own ids come from their names, so those stay the
// same across runs.
const QUuid A = QUuid::createUuid();
const QUuid B = QUuid::createUuid();
const QDateTime T0 = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);

// Given a top, the anchor gets one 200 by 12 rectangle whose upper edge is at that top. For
// example, 700 gives a rectangle from 688 up to 700, so a larger top sits higher on the page.
WorkspaceAnchor at(QUuid doc, qint64 page, std::optional<double> top = std::nullopt) {
    WorkspaceAnchor a{.documentId = doc, .pageIndex = page};
    if (top)
        a.quads = {WorkspaceAnchor::quad(QRectF(72, *top - 12, 200, 12))};
    return a;
}

WorkspaceObject card(const char* name, WorkspaceObjectKind kind, QList<WorkspaceAnchor> anchors,
                     int age = 0) {
    // A name-based version 5 id, so equal names give equal ids. updatedAt is T0 plus age seconds,
    // so a larger age is a newer card.
    return WorkspaceObject{.id = QUuid::createUuidV5(QUuid(), QByteArray(name)),
                           .kind = kind,
                           .coordSpace = CoordSpace::canvas,
                           .text = QString::fromLatin1(name),
                           .anchors = std::move(anchors),
                           .updatedAt = T0.addSecs(age)};
}
WorkspaceObject comment(const char* name, QList<WorkspaceAnchor> anchors, int age = 0) {
    return card(name, WorkspaceObjectKind::comment, std::move(anchors), age);
}

QStringList names(const QList<WorkspaceObject>& objects) {
    QStringList result;
    for (const auto& o : objects)
        result.append(*o.text);
    return result;
}

// Maps each card's text to its number, keeping only the cards that got one.
QMap<QString, int> numbered(const QList<WorkspaceObject>& objects, const QHash<QUuid, int>& numbers) {
    QMap<QString, int> result;
    for (const auto& o : objects)
        if (numbers.contains(o.id))
            result.insert(*o.text, numbers.value(o.id));
    return result;
}

TEST(ReadingOrder, AnchorInADocument) {
    const auto o = comment("c", {at(B, 5), at(A, 1), at(A, 0)});
    EXPECT_EQ(ReadingOrder::anchor(o, std::nullopt), at(B, 5));
    EXPECT_EQ(ReadingOrder::anchor(o, A), at(A, 1)) << "the first in list order, not the earliest page";
    // A card with no anchor in the asked document, or with no anchors at all, has no anchor.
    EXPECT_EQ(ReadingOrder::anchor(o, QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(ReadingOrder::anchor(comment("none", {}), std::nullopt), std::nullopt);
}

TEST(ReadingOrder, TopIsTheUpperEdgeOfTheHighestRectangle) {
    // Each quad lists four corner points. The first rectangle spans 688 to 700 and the second 674
    // to 686, so the top is the largest y, 700.
    const WorkspaceAnchor twoLines{
        .quads = {{10, 700, 50, 700, 10, 688, 50, 688}, {10, 686, 40, 686, 10, 674, 40, 674}}};
    EXPECT_EQ(ReadingOrder::top(twoLines), 700);
    EXPECT_EQ(ReadingOrder::top(WorkspaceAnchor{}), 0);
    // An anchor without quads and one whose quad is {5} both give 0.
    EXPECT_EQ(ReadingOrder::top(WorkspaceAnchor{.quads = {{5}}}), 0);
}

TEST(ReadingOrder, CardsByPageThenTopThenAge) {
    struct Case {
        const char* name;
        QList<WorkspaceObject> cards;
        std::optional<QUuid> document;
        QStringList expected;
    };
    // Tops compare higher first, so 700 comes before 100. A card without quads goes after every
    // rectangle on its page. x is placed by its first anchor in A, on page 4, so it follows y on
    // page 2 even though x also has an anchor on A's page 0. With no document given, a1 on page 1
    // comes before b3 on page 3.
    const Case cases[] = {
        {"page first", {comment("p2", {at(A, 2, 700)}), comment("p1", {at(A, 1, 100)})}, A, {"p1", "p2"}},
        {"higher first on a page",
         {comment("low", {at(A, 1, 100)}), comment("high", {at(A, 1, 700)})},
         A,
         {"high", "low"}},
        {"no quads go last on their page",
         {comment("page", {at(A, 1)}), comment("line", {at(A, 1, 50)})},
         A,
         {"line", "page"}},
        {"equal tops by age",
         {comment("young", {at(A, 1, 500)}, 9), comment("old", {at(A, 1, 500)}, 1)},
         A,
         {"old", "young"}},
        {"placed by the first anchor in the document",
         {comment("x", {at(B, 0, 800), at(A, 4, 100), at(A, 0, 900)}), comment("y", {at(A, 2, 100)})},
         A,
         {"y", "x"}},
        {"other documents and project notes left out",
         {comment("b", {at(B, 0, 100)}), comment("free", {}), comment("a", {at(A, 0, 100)})},
         A,
         {"a"}},
        {"without a document, first anchors compared across documents",
         {comment("b3", {at(B, 3, 100)}), comment("a1", {at(A, 1, 100)}), comment("free", {})},
         std::nullopt,
         {"a1", "b3"}},
        {"no cards", {}, A, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(ReadingOrder::orderedCards(c.cards, c.document)), c.expected) << c.name;
}

TEST(ReadingOrder, CommentNumbersSkipCardsWithoutRectangles) {
    // first is 1. The excerpt is not a comment. The page note has no rectangle in any anchor, so
    // it gets no number. pinned's whole-document anchor counts as page 0 with top 0 in A, which
    // puts it after first and before second. Its rectangle in B numbers it 2 there, after "in B"
    // on page 0.
    const QList<WorkspaceObject> cards = {
        comment("first", {at(A, 0, 700)}),
        card("excerpt", WorkspaceObjectKind::excerpt, {at(A, 0, 600)}),
        comment("page note", {at(A, 0)}),
        comment("second", {at(A, 1, 700)}),
        // Pinned to A by a whole-document anchor, with its rectangle in B: numbered in A at page 0, top 0.
        comment("pinned", {at(B, 2, 300), WorkspaceAnchor{.documentId = A}}),
        comment("in B", {at(B, 0, 700)}),
    };
    EXPECT_EQ(numbered(cards, ReadingOrder::commentNumbers(cards, A)),
              (QMap<QString, int>{{"first", 1}, {"pinned", 2}, {"second", 3}}));
    EXPECT_EQ(numbered(cards, ReadingOrder::commentNumbers(cards, B)),
              (QMap<QString, int>{{"in B", 1}, {"pinned", 2}}))
        << "each document counts from 1";
    EXPECT_TRUE(ReadingOrder::commentNumbers({}, A).isEmpty());
}

TEST(ReadingOrder, CrossReferenceNumbers) {
    const auto xref = [](const char* name, WorkspaceAnchor from, WorkspaceAnchor to, int age) {
        WorkspaceObject o = card(name, WorkspaceObjectKind::callout, {std::move(from), std::move(to)}, age);
        // card() builds in canvas space, while cross-references here are document-space callouts.
        o.coordSpace = CoordSpace::document;
        return o;
    };
    // crossRefs are listed oldest first; equal places keep that order, with no age key of their own.
    const QList<WorkspaceObject> refs = {
        xref("both ends in A", at(A, 3, 100), at(A, 0, 700), 1),
        xref("older twin", at(A, 1, 500), at(B, 0), 2),
        xref("younger twin", at(A, 1, 500), at(B, 9), 3),
        xref("to A from B", at(B, 0, 100), WorkspaceAnchor{.documentId = A}, 4),
        xref("only B", at(B, 1, 100), at(B, 2, 100), 5),
    };
    EXPECT_EQ(numbered(refs, ReadingOrder::crossRefNumbers(refs, A)),
              (QMap<QString, int>{
                  {"to A from B", 1}, {"older twin", 2}, {"younger twin", 3}, {"both ends in A", 4}}));
    EXPECT_EQ(ReadingOrder::crossRefNumbers(refs, B).size(), 4);
}

class ReadingOrderOfAWorkspace : public WorkspaceTest {};

TEST_F(ReadingOrderOfAWorkspace, EditingTheOlderOfTwoEqualCardsPutsItAfter) {
    auto ws = loaded();
    const auto older = await(ws->addComment(QStringLiteral("older"), {at(docA, 2, 500)}, {}));
    // tick() moves the clock, so younger gets the later time even though both comments share a
    // place.
    tick();
    const auto younger = await(ws->addComment(QStringLiteral("younger"), {at(docA, 2, 500)}, {}));
    EXPECT_EQ(names(ws->orderedCards(docA)), (QStringList{"older", "younger"}));
    EXPECT_EQ(ws->commentNumbers(docA).value(older.id), 1);

    tick();
    // Saving the same text still stamps a new time, making older the newer card. It now sorts and
    // numbers after younger.
    await(ws->updateNoteText(older.id, QStringLiteral("older")));
    EXPECT_EQ(names(ws->orderedCards(docA)), (QStringList{"younger", "older"}));
    EXPECT_EQ(ws->commentNumbers(docA).value(younger.id), 1);
    EXPECT_EQ(ws->commentNumbers(docA).value(older.id), 2);

    const auto x = await(ws->addCrossRef(at(docA, 0, 300), at(docB, 1, 300)));
    EXPECT_EQ(ws->crossRefNumbers(docB).value(x.id), 1);
    // The cross-reference is numbered in B by its B end, which anchor() returns for docB.
    EXPECT_EQ(WorkspaceController::anchor(x, docB), at(docB, 1, 300));
}

} // namespace
