/*
 * Checks the pure rules behind the notes panel without any workspace. It covers which cards count
 * as notes, how filters and their empty states behave, when revealing or adding a card changes the
 * filter, where new notes land on the canvas, how section rows and source titles are built, and
 * the geometry of a comment card's tail. Cards are built directly as WorkspaceObject values with
 * fresh ids. Anchors with a quad stand for passages, and anchors without quads stand for whole
 * pages.
 */
#include "notes/CommentTailShape.h"
#include "notes/NotesSections.h"
#include "notes/PanelFilter.h"

#include <gtest/gtest.h>

namespace {

// Both ids are made once per test run and shared by every test below as the current document and
// some other document.
const QUuid kDoc = QUuid::createUuid();
const QUuid kOtherDoc = QUuid::createUuid();

// A passage anchor: one quad on the page, with an optional label that shownLabels reads.
WorkspaceAnchor passageOn(qint64 page, QUuid doc = kDoc, std::optional<QString> label = std::nullopt) {
    return {.documentId = doc,
            .pageIndex = page,
            .quads = {WorkspaceAnchor::quad(QRectF(72, 600, 200, 12))},
            .label = std::move(label)};
}
// An anchor without quads, which the rules treat as a whole page rather than a passage.
WorkspaceAnchor pageOf(qint64 page, QUuid doc = kDoc) {
    return {.documentId = doc, .pageIndex = page};
}

// Every card gets a new id and the canvas coordinate space, so two cards built alike still differ
// by id.
WorkspaceObject card(WorkspaceObjectKind kind, QList<WorkspaceAnchor> anchors, QString text = {}) {
    return {.id = QUuid::createUuid(),
            .kind = kind,
            .coordSpace = CoordSpace::canvas,
            .text = std::move(text),
            .anchors = std::move(anchors)};
}
WorkspaceObject comment(QList<WorkspaceAnchor> anchors) {
    return card(WorkspaceObjectKind::comment, anchors);
}
WorkspaceObject excerpt(QList<WorkspaceAnchor> anchors) {
    return card(WorkspaceObjectKind::excerpt, anchors);
}

// A comment is a note only when none of its anchors has quads, whichever document those anchors
// point at. Only a comment with no anchors at all takes the project note form. An excerpt is never
// a note, even with no anchors. The Notes and Comments filters split every card between them, and
// All keeps each one.
TEST(NotesCardClasses, NotesAreCommentsWithoutAnyPassage) {
    struct Case {
        const char* name;
        WorkspaceObject card;
        bool note;
        CardRowForm form;
    };
    const Case cases[] = {
        {"project note", comment({}), true, CardRowForm::ProjectNote},
        {"page note", comment({pageOf(2)}), true, CardRowForm::Comment},
        {"whole documents only", comment({pageOf(0), pageOf(0, kOtherDoc)}), true, CardRowForm::Comment},
        {"passage comment", comment({passageOn(3)}), false, CardRowForm::Comment},
        {"whole document and passage", comment({pageOf(0, kOtherDoc), passageOn(1)}), false,
         CardRowForm::Comment},
        {"excerpt", excerpt({passageOn(1)}), false, CardRowForm::Excerpt},
        {"excerpt without anchors", excerpt({}), false, CardRowForm::Excerpt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotesPanelRules::isNote(c.card), c.note);
        EXPECT_EQ(CardRows::form(c.card), c.form);
        EXPECT_TRUE(NotesPanelRules::keeps(PanelFilter::All, c.card));
        EXPECT_EQ(NotesPanelRules::keeps(PanelFilter::Notes, c.card), c.note);
        EXPECT_EQ(NotesPanelRules::keeps(PanelFilter::Comments, c.card), !c.note);
    }
}

TEST(NotesPanelFilter, KeepsOrderAndShowsTheFiltersEmptyState) {
    const QList<WorkspaceObject> cards{comment({passageOn(1)}), comment({}), excerpt({passageOn(0)}),
                                       comment({pageOf(4)})};
    // filtered keeps the input order: Comments gives cards 0 and 2 (a passage comment and an
    // excerpt), and Notes gives 1 and 3 (a bare comment and a page comment).
    EXPECT_EQ(NotesPanelRules::filtered(cards, PanelFilter::All), cards);
    EXPECT_EQ(NotesPanelRules::filtered(cards, PanelFilter::Comments),
              (QList<WorkspaceObject>{cards[0], cards[2]}));
    EXPECT_EQ(NotesPanelRules::filtered(cards, PanelFilter::Notes),
              (QList<WorkspaceObject>{cards[1], cards[3]}));

    EXPECT_EQ(NotesPanelRules::emptyState(PanelFilter::All).title, QStringLiteral("Nothing here yet"));
    EXPECT_EQ(NotesPanelRules::emptyState(PanelFilter::Comments),
              (NotesPanelRules::EmptyState{
                  QStringLiteral("No comments yet"), QStringLiteral("bubble.left"),
                  QStringLiteral("Select text in the document to comment or pull an excerpt.")}));
    EXPECT_EQ(NotesPanelRules::emptyState(PanelFilter::Notes).systemImage, QStringLiteral("note.text"));
    // The list view has its own empty state, separate from the per-filter ones.
    EXPECT_EQ(NotesPanelRules::listEmptyState().description,
              QStringLiteral("Select text in the document to highlight or pull an excerpt, or add a note."));
}

TEST(NotesPanelFilter, ARevealedCardIsNeverHidden) {
    const WorkspaceObject note = comment({pageOf(1)});
    const WorkspaceObject passage = comment({passageOn(1)});
    const WorkspaceObject quote = excerpt({passageOn(1)});
    const QList<WorkspaceObject> cards{note, passage, quote};
    struct Case {
        PanelFilter filter;
        std::optional<QUuid> revealed;
        PanelFilter expected;
    };
    // The filter becomes All only when the revealed card exists and the current filter would hide
    // it. The quote under Notes and the page note under Comments both switch. A kept card, no
    // revealed id, or an id not in the list leave the filter as it was.
    const Case cases[] = {
        {PanelFilter::Notes, quote.id, PanelFilter::All},
        {PanelFilter::Comments, quote.id, PanelFilter::Comments},
        {PanelFilter::Comments, note.id, PanelFilter::All},
        {PanelFilter::Notes, passage.id, PanelFilter::All},
        {PanelFilter::Notes, note.id, PanelFilter::Notes},
        {PanelFilter::Comments, std::nullopt, PanelFilter::Comments},
        {PanelFilter::Notes, QUuid::createUuid(), PanelFilter::Notes},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotesPanelRules::afterReveal(c.filter, c.revealed, cards), c.expected);

    // Adding a note first changes the Comments filter to All, where the note will show, and leaves
    // Notes unchanged.
    EXPECT_EQ(NotesPanelRules::beforeAddingNote(PanelFilter::Comments), PanelFilter::All);
    EXPECT_EQ(NotesPanelRules::beforeAddingNote(PanelFilter::Notes), PanelFilter::Notes);
}

TEST(NotesPanelFilter, NewNotesStepDownTheCanvas) {
    // In these values each new note steps 24 right and 36 down, and the x goes back to 28 after
    // every third note while y keeps growing; width and height stay at 210 by 96.
    const CanvasRect expected[] = {
        {28, 96, 210, 96}, {52, 132, 210, 96}, {76, 168, 210, 96}, {28, 204, 210, 96}, {52, 240, 210, 96}};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(NotesPanelRules::newNoteRect(n), expected[n]) << n;
}

TEST(NotesSections, HeadersStandOnlyOverProjectNotesAndWhatFollowsThem) {
    const WorkspaceObject project = comment({});
    const WorkspaceObject onPage = comment({passageOn(0)});
    using Kind = NotesSectionRow::Kind;
    auto kinds = [](const QList<NotesSectionRow>& rows) {
        QStringList out;
        for (const NotesSectionRow& row : rows)
            out.append(row.kind == Kind::Header ? row.title : row.card.id.toString());
        return out;
    };
    // Headers appear only when there are project notes. The document header then follows them with
    // spaceAbove 6. Document cards alone get no header, and two empty lists give no rows.
    const QList<NotesSectionRow> both = NotesSections::rows({project}, {onPage});
    EXPECT_EQ(kinds(both), (QStringList{QStringLiteral("Project notes"), project.id.toString(),
                                        QStringLiteral("In this document"), onPage.id.toString()}));
    EXPECT_EQ(both[2].spaceAbove, 6);
    EXPECT_EQ(kinds(NotesSections::rows({}, {onPage})), QStringList{onPage.id.toString()});
    EXPECT_EQ(kinds(NotesSections::rows({project}, {})),
              (QStringList{QStringLiteral("Project notes"), project.id.toString()}));
    EXPECT_TRUE(NotesSections::rows({}, {}).isEmpty());
}

TEST(NotesSections, FollowingThePageFindsTheFirstCardAtOrAfterIt) {
    const WorkspaceObject first = comment({passageOn(0)});
    const WorkspaceObject third = comment({passageOn(2)});
    const WorkspaceObject sixth = excerpt({passageOn(5)});
    const QList<WorkspaceObject> ordered{first, third, sixth};
    // The list is in page order, and the first card on or after the page is chosen: page 1 gives
    // the page 2 card, and page 6 gives none.
    EXPECT_EQ(NotesSections::followPageTarget(ordered, kDoc, 0), first.id);
    EXPECT_EQ(NotesSections::followPageTarget(ordered, kDoc, 1), third.id);
    EXPECT_EQ(NotesSections::followPageTarget(ordered, kDoc, 5), sixth.id);
    EXPECT_EQ(NotesSections::followPageTarget(ordered, kDoc, 6), std::nullopt);
}

TEST(NotesSections, SourceTitlesNameThePageOrTheDocument) {
    const LibraryDocument shortDoc{.id = kOtherDoc, .title = QStringLiteral("Bail order")};
    const LibraryDocument longDoc{.id = QUuid::createUuid(),
                                  .title = QStringLiteral("State of Kerala v. Rajan 1")};
    const LibraryDocument exact{.id = QUuid::createUuid(), .title = QStringLiteral("1234567890123456789012")};
    // Consonants with a vowel sign: one character each, two code units each.
    const QString ki = QStringLiteral("\u0915\u093F");
    const LibraryDocument hindi{.id = QUuid::createUuid(), .title = ki.repeated(12)};
    const LibraryDocument longHindi{.id = QUuid::createUuid(), .title = ki.repeated(23)};
    const QList<LibraryDocument> documents{shortDoc, longDoc, exact, hindi, longHindi};
    // A source in the current document is shown by its page, counted from 1: page index 11 becomes
    // "p.12".
    EXPECT_EQ(NotesSections::sourceTitle(pageOf(0), kDoc, documents), QStringLiteral("p.1"));
    EXPECT_EQ(NotesSections::sourceTitle(passageOn(11), kDoc, documents), QStringLiteral("p.12"));
    EXPECT_EQ(NotesSections::sourceTitle(pageOf(3, kOtherDoc), kDoc, documents),
              QStringLiteral("Bail order"));
    // Titles longer than 22 characters keep 22 and end with an ellipsis, so "State of Kerala v.
    // Rajan 1" becomes "State of Kerala v. Raj…". A title of exactly 22 stays whole.
    EXPECT_EQ(NotesSections::sourceTitle(pageOf(3, longDoc.id), kDoc, documents),
              QStringLiteral("State of Kerala v. Raj…"));
    EXPECT_EQ(NotesSections::sourceTitle(pageOf(3, exact.id), kDoc, documents), exact.title);
    // Length is counted in characters, not code units. Twelve repeats (24 code units) stay whole,
    // and 23 repeats are cut to 22 plus an ellipsis.
    EXPECT_EQ(NotesSections::sourceTitle(pageOf(3, hindi.id), kDoc, documents), hindi.title);
    EXPECT_EQ(NotesSections::sourceTitle(pageOf(3, longHindi.id), kDoc, documents),
              ki.repeated(22) + QStringLiteral("\u2026"));
    // A document not in the library is shown as "Document". Without a current document, a page in
    // kDoc falls back to that too, because kDoc is not in the list.
    EXPECT_EQ(NotesSections::sourceTitle(pageOf(3, QUuid::createUuid()), kDoc, documents),
              QStringLiteral("Document"));
    EXPECT_EQ(NotesSections::sourceTitle(pageOf(3, kDoc), std::nullopt, documents),
              QStringLiteral("Document"));

    // Only non-empty labels are shown: the empty string and the missing label are dropped.
    EXPECT_EQ(NotesSections::shownLabels(comment({passageOn(0, kDoc, QStringLiteral("Relied on")),
                                                  passageOn(1, kDoc, QString()), passageOn(2)})),
              QStringList{QStringLiteral("Relied on")});
    // No caption for zero sources, the singular for one, and the plural otherwise.
    EXPECT_EQ(CardRows::sourcesCaption(0), QString());
    EXPECT_EQ(CardRows::sourcesCaption(1), QStringLiteral("source"));
    EXPECT_EQ(CardRows::sourcesCaption(3), QStringLiteral("sources"));
    // A project note is deleted under the comment wording.
    EXPECT_EQ(CardRows::deleteTitle(CardRowForm::ProjectNote), QStringLiteral("Delete this comment?"));
    EXPECT_EQ(CardRows::deleteTitle(CardRowForm::Excerpt), QStringLiteral("Delete this excerpt?"));
}

TEST(CommentTailShape, TailSitsInTheStraightPartOfTheLeftEdge) {
    struct Case {
        const char* name;
        CommentTailShape shape;
        QRectF rect;
        QRectF body;
        std::optional<QPolygonF> tail;
    };
    // In these cases the body is the rect with 7 taken off its left edge, and the tail tip sits on
    // the rect's left edge. For height 100 the tail runs from y 42 to 58 with its tip at 50; for
    // height 30 it runs from 12 to 18. At height 26 there is no tail.
    const CommentTailShape card;
    const Case cases[] = {
        {"full tail",
         card,
         {0, 0, 240, 100},
         {7, 0, 233, 100},
         QPolygonF{{QPointF(7.5, 42), QPointF(0, 50), QPointF(7.5, 58)}}},
        {"short card",
         card,
         {0, 0, 240, 30},
         {7, 0, 233, 30},
         QPolygonF{{QPointF(7.5, 12), QPointF(0, 15), QPointF(7.5, 18)}}},
        {"offset rect",
         card,
         {10, 20, 100, 60},
         {17, 20, 93, 60},
         QPolygonF{{QPointF(17.5, 42), QPointF(10, 50), QPointF(17.5, 58)}}},
        {"no room: height 26", card, {0, 0, 240, 26}, {7, 0, 233, 26}, std::nullopt},
        {"narrower than the strip",
         card,
         {0, 0, 4, 100},
         {7, 0, 0, 100},
         QPolygonF{{QPointF(7.5, 42), QPointF(0, 50), QPointF(7.5, 58)}}},
        {"tail height 2", {12, 7, 2}, {0, 0, 240, 100}, {7, 0, 233, 100}, std::nullopt},
        {"NaN width",
         card,
         {0, 0, std::nan(""), 100},
         {7, 0, 0, 100},
         QPolygonF{{QPointF(7.5, 42), QPointF(0, 50), QPointF(7.5, 58)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shape.body(c.rect), c.body);
        EXPECT_EQ(c.shape.tail(c.rect), c.tail);
        // The outline's left end is the tip when there is a tail, the body's edge when not.
        const QRectF bounds = c.shape.path(c.rect).boundingRect();
        EXPECT_DOUBLE_EQ(bounds.left(), c.tail ? c.rect.left() : c.body.left());
    }
}

} // namespace
