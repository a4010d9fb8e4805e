/*
 * Tests seedDemoCardsIfNeeded, which turns a sample of reader annotations into at most two canvas
 * cards for a document. The first test checks the cards it makes: an excerpt anchored to the first
 * annotation's first quad, then a comment anchored to both annotations. The second checks that
 * seeding happens only into a workspace with no canvas objects. The third checks that deleted
 * sample cards are not made again and that two workspace files get cards with the same ids. Each
 * case loads a file of its own, so no case's cards block another's seeding.
 */
#include "WorkspaceTestSupport.h"

namespace {

class SampleCards : public WorkspaceTest {};

const QString excerptText =
    QStringLiteral("\u2026personal liberty under Article 21 is the heart of fundamental rights.");
const QString excerptQuote =
    QStringLiteral("personal liberty under Article 21 is the heart of fundamental rights");
const QString commentText =
    QStringLiteral("Conflict: does the record tie privacy to Article 21? Compare both passages.");
const QString commentQuote = QStringLiteral("Privacy is intrinsic to life and liberty");

TEST_F(SampleCards, MadeFromTheFirstTwoAnnotationsOnly) {
    struct Case {
        const char* name;
        QList<ReaderAnnotation> sample;
        int cards;
    };
    const Quad q1{72, 600, 200, 14}, q1b{72, 580, 150, 14}, q2{90, 300, 120, 12};
    // A first annotation without quads gives no cards at all. A second without quads gives only
    // the excerpt, and any annotation after the second is ignored.
    const Case cases[] = {
        {"empty sample", {}, 0},
        {"first without quads", {annotation(0, {}), annotation(1, {q2})}, 0},
        {"one annotation", {annotation(2, {q1})}, 1},
        {"second without quads", {annotation(2, {q1}), annotation(3, {})}, 1},
        {"two annotations", {annotation(2, {q1, q1b}), annotation(5, {q2})}, 2},
        {"three annotations", {annotation(2, {q1}), annotation(5, {q2}), annotation(7, {q2})}, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file names run sample-0.json, sample-1.json and so on, one per case.
        auto ws = loaded(QStringLiteral("sample-%1.json").arg(n++));
        await(ws->seedDemoCardsIfNeeded(docA, c.sample));
        ASSERT_EQ(ws->cards().size(), c.cards);
        EXPECT_TRUE(ws->links().isEmpty());
        if (c.cards == 0)
            continue;

        const WorkspaceObject& excerpt = ws->cards()[0];
        EXPECT_EQ(excerpt.kind, WorkspaceObjectKind::excerpt);
        // The same rectangle is expected whatever the quads are, so the card's place on the canvas
        // does not follow the annotation's geometry.
        EXPECT_EQ(excerpt.canvas, (CanvasRect{28, 100, 250, 128}));
        EXPECT_EQ(excerpt.text, excerptText);
        // The anchor takes the annotation's page but only its first quad. In the two-annotations
        // case, q1b is left out.
        const WorkspaceAnchor first{.documentId = docA,
                                    .pageIndex = c.sample[0].pageIndex,
                                    .quads = {quadList(c.sample[0].quads[0])},
                                    .quoteExact = excerptQuote};
        EXPECT_EQ(excerpt.anchors, QList<WorkspaceAnchor>{first}) << "only the first quad";
        EXPECT_EQ(excerpt.version, 1);
        if (c.cards == 1)
            continue;

        const WorkspaceObject& comment = ws->cards()[1];
        EXPECT_EQ(comment.kind, WorkspaceObjectKind::comment);
        EXPECT_EQ(comment.coordSpace, CoordSpace::canvas);
        EXPECT_EQ(comment.canvas, (CanvasRect{40, 272, 240, 132}));
        EXPECT_EQ(comment.text, commentText);
        const WorkspaceAnchor second{.documentId = docA,
                                     .pageIndex = c.sample[1].pageIndex,
                                     .quads = {quadList(c.sample[1].quads[0])},
                                     .quoteExact = commentQuote};
        // The comment repeats the excerpt's anchor before adding its own, so it points at both
        // passages.
        EXPECT_EQ(comment.anchors, (QList<WorkspaceAnchor>{first, second}));
        EXPECT_GT(comment.updatedAt, excerpt.updatedAt) << "listed after the excerpt on every device";
    }
}

TEST_F(SampleCards, OnlyIntoAWorkspaceWithoutCanvasObjects) {
    const QList<ReaderAnnotation> sample = {annotation(0, {Quad{1, 2, 3, 4}}),
                                            annotation(1, {Quad{5, 6, 7, 8}})};
    struct Case {
        const char* name;
        std::function<void(WorkspaceController&)> before;
        int cardsAfter;
    };
    // A project note stays the only card, and a brief leaves none, so each of them blocks seeding.
    // A bookmark is a document object and does not block it, so both cards are made. Cards already
    // seeded for docB block a second seeding for docA.
    const Case cases[] = {
        {"a project note", [](WorkspaceController& c) { await(c.addNote(QString(), CanvasRect{})); }, 1},
        {"a brief", [](WorkspaceController& c) { await(c.saveBrief(QByteArray("b"))); }, 0},
        {"only document objects",
         [this](WorkspaceController& c) { await(c.addBookmark(docA, 0, QStringLiteral("b"))); }, 2},
        {"the sample cards themselves",
         [&](WorkspaceController& c) { await(c.seedDemoCardsIfNeeded(docB, sample)); }, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ws = loaded(QStringLiteral("gate-%1.json").arg(n++));
        c.before(*ws);
        await(ws->seedDemoCardsIfNeeded(docA, sample));
        EXPECT_EQ(ws->cards().size(), c.cardsAfter);
    }
}

TEST_F(SampleCards, DeletedSampleCardsAreNotMadeAgainAndEveryDeviceMakesTheSameOnes) {
    const QList<ReaderAnnotation> sample = {annotation(0, {Quad{1, 2, 3, 4}}),
                                            annotation(1, {Quad{5, 6, 7, 8}})};
    auto ws = loaded(QStringLiteral("here.json"));
    await(ws->seedDemoCardsIfNeeded(docA, sample));
    ASSERT_EQ(ws->cards().size(), 2);
    const QList<WorkspaceObject> made = ws->cards();

    // A separate file stands for a second device. Matching ids show that the ids come from the
    // document and the sample, not from anything random.
    auto other = loaded(QStringLiteral("other-device.json"));
    await(other->seedDemoCardsIfNeeded(docA, sample));
    ASSERT_EQ(other->cards().size(), 2);
    EXPECT_EQ(other->cards()[0].id, made[0].id);
    EXPECT_EQ(other->cards()[1].id, made[1].id);

    for (const WorkspaceObject& card : made)
        await(ws->deleteCard(card.id));
    ASSERT_TRUE(ws->cards().isEmpty());
    // The workspace is empty again, yet nothing is seeded, so an empty card list alone does not
    // cause seeding.
    await(ws->seedDemoCardsIfNeeded(docA, sample)); // the document opens again
    EXPECT_TRUE(ws->cards().isEmpty());
}

} // namespace
