#include "NotesPanelTestSupport.h"
#include "Screenshots.h"
#include "appearance/WindowAppearance.h"
#include "notes/CapsuleButton.h"
#include "notes/CardRow.h"
#include "notes/DrawingPreview.h"
#include "notes/ExcerptCard.h"
#include "notes/GrowingTextField.h"
#include "notes/NoteCard.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/FlatButton.h"
#include "widgets/LineClampLabel.h"
#include "widgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

using namespace std::chrono_literals;

void clickSegment(SegmentedPicker* picker, int index) {
    auto segments = picker->findChildren<QAbstractButton*>();
    segments.at(index)->click();
}

TEST_F(NotesPanelTest, FiltersShowTheirSectionsOrTheirEmptyState) {
    NotesCanvasView& view = show();
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("Nothing here yet"));

    const WorkspaceObject project =
        await(workspace->addNote(QStringLiteral("Limitation runs from 3 March"), {}));
    tick();
    const WorkspaceObject pageNote = await(workspace->addNote(QString(), {}, doc, 1));
    const WorkspaceObject comment =
        await(workspace->addComment(QStringLiteral("Key finding"), {passage(doc, 0)}, {}));
    const WorkspaceObject quote =
        await(workspace->addExcerpt(QStringLiteral("Bail is the rule"), passage(doc, 2), {}));
    const WorkspaceObject elsewhere =
        await(workspace->addComment(QStringLiteral("Other"), {passage(otherDoc, 0)}, {}));
    settle();

    EXPECT_FALSE(view.emptyState()->isVisible());
    EXPECT_EQ(view.headerTitles(),
              (QStringList{QStringLiteral("PROJECT NOTES"), QStringLiteral("IN THIS DOCUMENT")}));
    EXPECT_EQ(view.shownCardIds(), (QList<QUuid>{project.id, comment.id, pageNote.id, quote.id}));
    ASSERT_TRUE(view.noteCard(comment.id));
    EXPECT_EQ(view.noteCard(comment.id)->badge()->text(), QStringLiteral("1"));
    EXPECT_FALSE(view.noteCard(pageNote.id)->badge()->isVisibleTo(&view));
    EXPECT_EQ(view.noteCard(pageNote.id)->pageLabel()->text(), QStringLiteral("p.2"));
    EXPECT_TRUE(view.excerptCard(quote.id));

    clickSegment(view.filterPicker(), 1);
    EXPECT_EQ(view.model().filter(), PanelFilter::Comments);
    EXPECT_TRUE(view.headerTitles().isEmpty());
    EXPECT_EQ(view.shownCardIds(), (QList<QUuid>{comment.id, quote.id}));
    EXPECT_EQ(view.noteCard(comment.id)->badge()->text(), QStringLiteral("1"));

    clickSegment(view.filterPicker(), 2);
    EXPECT_EQ(view.headerTitles(),
              (QStringList{QStringLiteral("PROJECT NOTES"), QStringLiteral("IN THIS DOCUMENT")}));
    EXPECT_EQ(view.shownCardIds(), (QList<QUuid>{project.id, pageNote.id}));

    // Only comments and excerpts left, on another document: each filter's own empty state.
    for (const QUuid& id : {project.id, pageNote.id, comment.id, quote.id})
        await(workspace->deleteCard(id));
    settle();
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("No notes yet"));
    clickSegment(view.filterPicker(), 1);
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("No comments yet"));
    clickSegment(view.filterPicker(), 0);
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("Nothing here yet"));
    EXPECT_TRUE(stored(elsewhere.id).has_value());
}

TEST_F(NotesPanelTest, AddingANoteUnderCommentsShowsAllAndFocusesTheNewCard) {
    NotesCanvasView& view = show();
    view.model().setCurrentPage(3);
    clickSegment(view.filterPicker(), 1);
    view.addNoteButton()->click();
    EXPECT_EQ(view.model().filter(), PanelFilter::All);
    ASSERT_TRUE(waitUntil([&] { return calls.contains(QStringLiteral("reveal")); }));
    settle();
    const WorkspaceObject note = workspace->cards().last();
    EXPECT_EQ(note.anchors.value(0).pageIndex, 3);
    ASSERT_TRUE(view.noteCard(note.id));
    EXPECT_TRUE(view.noteCard(note.id)->inputs().isActive);
    EXPECT_TRUE(view.noteCard(note.id)->textField()->hasFocus());
}

TEST_F(NotesPanelTest, ANoteCardSavesTypingAfterAPauseAndShowsPlainText) {
    const WorkspaceObject note =
        await(workspace->addNote(QStringLiteral("<b>Not bold</b> & co"), {}, doc, 0));
    NotesCanvasView& view = show();
    NoteCard* card = view.noteCard(note.id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->textField()->toPlainText(), QStringLiteral("<b>Not bold</b> & co"));
    card->textField()->setFocus();
    card->textField()->moveCursor(QTextCursor::End);
    tick();
    QTest::keyClicks(card->textField(), QStringLiteral("!"));
    clock->advance(599ms);
    EXPECT_EQ(stored(note.id)->text, QStringLiteral("<b>Not bold</b> & co"));
    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return stored(note.id)->text == QStringLiteral("<b>Not bold</b> & co!"); }));

    // A change from elsewhere shows while the field has no focus, and is not written back.
    card->clearFocus();
    view.setFocus();
    tick();
    await(workspace->updateNoteText(note.id, QStringLiteral("From the editor")));
    settle();
    EXPECT_EQ(view.noteCard(note.id)->textField()->toPlainText(), QStringLiteral("From the editor"));
    clock->advance(2s);
    settle();
    EXPECT_EQ(stored(note.id)->text, QStringLiteral("From the editor"));
}

TEST_F(NotesPanelTest, CardControlsCallThePanelActions) {
    const WorkspaceObject comment = await(workspace->addComment(
        QStringLiteral("Two sources"),
        {passage(doc, 4, QStringLiteral("Relied on")), passage(otherDoc, 0, QStringLiteral("Overruled by"))},
        {}));
    const QString longQuote =
        QStringLiteral("one two three four five six seven eight nine ten ").repeated(12);
    const WorkspaceObject quote = await(workspace->addExcerpt(longQuote, passage(doc, 1), {}));
    const WorkspaceObject project = await(workspace->addNote(QString(), {}));
    NotesCanvasView& view = show();

    NoteCard* card = view.noteCard(comment.id);
    ASSERT_EQ(card->sourceChips().size(), 2);
    auto* here = static_cast<CapsuleButton*>(card->sourceChips()[0]);
    auto* there = static_cast<CapsuleButton*>(card->sourceChips()[1]);
    EXPECT_EQ(here->shownText(), QStringLiteral("p.5"));
    EXPECT_EQ(there->shownText(), QStringLiteral("Bail order of the Sess…"));
    EXPECT_EQ(here->toolTip(), QStringLiteral("Relied on"));
    EXPECT_EQ(card->labelCapsules().size(), 2);
    EXPECT_EQ(static_cast<CapsuleButton*>(card->labelCapsules()[1])->shownText(),
              QStringLiteral("OVERRULED BY"));
    EXPECT_FALSE(card->linkButton()); // it has sources
    here->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("navigate p4")});
    EXPECT_TRUE(view.noteCard(project.id)->linkButton());
    view.noteCard(project.id)->linkButton()->click();
    EXPECT_EQ(calls.last(), QStringLiteral("link"));

    ExcerptCard* excerpt = view.excerptCard(quote.id);
    EXPECT_EQ(excerpt->quote()->linesAt(excerpt->quote()->width()).size(), 4);
    excerpt->sourceButton()->click();
    EXPECT_EQ(calls.last(), QStringLiteral("navigate p1"));

    // The trash asks first: Cancel keeps the card, Delete removes it.
    excerpt->deleteButton()->click();
    ASSERT_TRUE(excerpt->deleteConfirmation());
    EXPECT_EQ(excerpt->deleteConfirmation()->title(), QStringLiteral("Delete this excerpt?"));
    excerpt->deleteConfirmation()->button(QStringLiteral("Cancel"))->click();
    settle();
    EXPECT_TRUE(stored(quote.id).has_value());
    card->deleteButton()->click();
    EXPECT_EQ(card->deleteConfirmation()->title(), QStringLiteral("Delete this note?"));
    card->deleteConfirmation()->button(QStringLiteral("Delete"))->click();
    ASSERT_TRUE(waitUntil([&] { return !stored(comment.id); }));
    settle();
    EXPECT_FALSE(view.shownCardIds().contains(comment.id));
}

// A comment's source chips ("p.1" in the relation colour on the card's tint) read at 4.5:1 in both
// looks, whatever relation their label names, measured on the drawn pixels.
TEST_F(NotesPanelTest, SourceChipsReadClearlyInBothLooks) {
    const WorkspaceObject comment = await(workspace->addComment(
        QStringLiteral("Every relation"),
        {passage(doc, 0), passage(doc, 1, QStringLiteral("Relied on")),
         passage(doc, 2, QStringLiteral("Contradicts")), passage(doc, 3, QStringLiteral("Distinguishes")),
         passage(otherDoc, 0, QStringLiteral("Explains"))},
        {}));
    for (const AppearanceMode mode : {AppearanceMode::Light, AppearanceMode::Dark}) {
        SCOPED_TRACE(mode == AppearanceMode::Light ? "light" : "dark");
        WindowAppearance::apply(mode, nullptr);
        NotesCanvasView& view = show(false, {480, 400});
        NoteCard* card = view.noteCard(comment.id);
        ASSERT_TRUE(card);
        ASSERT_EQ(card->sourceChips().size(), 5);
        for (QWidget* chip : card->sourceChips()) {
            const auto* capsule = static_cast<CapsuleButton*>(chip);
            const DrawnContrast drawn = drawnContrast(*host, *chip);
            EXPECT_GE(drawn.ratio, 4.5) << capsule->shownText().toStdString() << ": " << drawn;
        }
        saveScreenshot(*host, mode == AppearanceMode::Light ? QStringLiteral("note-card-chips-light")
                                                            : QStringLiteral("note-card-chips-dark"));
    }
    WindowAppearance::apply(AppearanceMode::Light, nullptr);
}

TEST_F(NotesPanelTest, CardsNearTheVisibleAreaPublishTheirPoints) {
    QList<WorkspaceObject> cards;
    for (int i = 0; i < 30; ++i)
        cards.append(
            await(workspace->addComment(QStringLiteral("Comment %1").arg(i), {passage(doc, i)}, {})));
    CardPointChannel channel;
    NotesCanvasView& view = show(false, {360, 500}, 600);
    view.setCardPointChannel(&channel);
    settle();
    const auto& points = channel.points();
    ASSERT_TRUE(points.contains(cards[0].id));
    EXPECT_FALSE(points.contains(cards[29].id));
    // In the host's coordinates: the card's left edge at its vertical middle.
    NoteCard* first = view.noteCard(cards[0].id);
    const QPoint topLeft = first->mapTo(host.get(), QPoint(0, 0));
    EXPECT_EQ(points.value(cards[0].id), QPointF(topLeft.x(), topLeft.y() + first->height() / 2.0));
    EXPECT_EQ(points.value(cards[0].id).x(), 600 + 14);

    view.scrollArea()->verticalScrollBar()->setValue(view.scrollArea()->verticalScrollBar()->maximum());
    settle();
    EXPECT_TRUE(channel.points().contains(cards[29].id));
    EXPECT_FALSE(channel.points().contains(cards[0].id));
    NoteCard* last = view.noteCard(cards[29].id);
    EXPECT_EQ(channel.points().value(cards[29].id).y(),
              last->mapTo(host.get(), QPoint(0, 0)).y() + last->height() / 2.0);

    await(workspace->deleteCard(cards[29].id));
    settle();
    EXPECT_FALSE(channel.points().contains(cards[29].id));
    view.hide();
    EXPECT_TRUE(channel.points().isEmpty());
}

TEST_F(NotesPanelTest, ListRowsTakeTheFormOfTheirCard) {
    const WorkspaceObject project = await(workspace->addNote(QStringLiteral("Project"), {}));
    tick();
    const WorkspaceObject three =
        await(workspace->addComment(QString(), {passage(doc, 0), passage(doc, 1), passage(otherDoc, 2)}, {}));
    tick();
    const WorkspaceObject pageNote = await(workspace->addNote(QString(), {}, doc, 5));
    tick();
    const WorkspaceObject quote = await(workspace->addExcerpt(QString(), passage(otherDoc, 3), {}));
    NotesCanvasView& view = show(true);
    EXPECT_EQ(view.shownCardIds(), (QList<QUuid>{project.id, three.id, pageNote.id, quote.id}));
    EXPECT_FALSE(view.filterPicker()->isVisibleTo(&view));

    CardRow* projectRow = view.cardRow(project.id);
    EXPECT_EQ(projectRow->form(), CardRowForm::ProjectNote);
    EXPECT_TRUE(projectRow->sourceChips().isEmpty());
    EXPECT_FALSE(projectRow->sourcesCaption());
    ASSERT_TRUE(projectRow->linkButton());
    projectRow->linkButton()->click();
    EXPECT_EQ(calls.last(), QStringLiteral("link"));

    CardRow* threeRow = view.cardRow(three.id);
    ASSERT_EQ(threeRow->sourceChips().size(), 3);
    EXPECT_EQ(threeRow->sourcesCaption()->text(), QStringLiteral("sources"));
    EXPECT_EQ(threeRow->shownTexts(), QStringList{QStringLiteral("Click to add a comment…")});
    threeRow->sourceChips()[1]->click();
    EXPECT_EQ(calls.last(), QStringLiteral("navigate p1"));
    threeRow->commentButton()->click();
    EXPECT_EQ(calls.last(), QStringLiteral("edit"));

    CardRow* pageRow = view.cardRow(pageNote.id);
    EXPECT_EQ(pageRow->form(), CardRowForm::Comment);
    EXPECT_EQ(pageRow->sourcesCaption()->text(), QStringLiteral("source"));
    pageRow->deleteButton()->click();
    EXPECT_EQ(pageRow->deleteConfirmation()->title(), QStringLiteral("Delete this comment?"));
    pageRow->deleteConfirmation()->button(QStringLiteral("Cancel"))->click();

    CardRow* quoteRow = view.cardRow(quote.id);
    EXPECT_EQ(quoteRow->shownTexts(), QStringList{QString()});
    quoteRow->sourceButton()->click();
    EXPECT_EQ(calls.last(), QStringLiteral("navigate p3"));

    // Typing in the project note, then the sheet closing within 0.6 s: saved at once, once.
    projectRow->textField()->setFocus();
    projectRow->textField()->moveCursor(QTextCursor::End);
    tick();
    QTest::keyClicks(projectRow->textField(), QStringLiteral(" notes"));
    host.reset();
    ASSERT_TRUE(waitUntil([&] { return stored(project.id)->text == QStringLiteral("Project notes"); }));
    EXPECT_EQ(stored(project.id)->version, 2);
    clock->advance(2s);
    settle();
    EXPECT_EQ(stored(project.id)->version, 2);
}

TEST_F(NotesPanelTest, AListWithoutCardsShowsItsEmptyState) {
    NotesCanvasView& view = show(true);
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("No notes yet"));
    EXPECT_TRUE(view.addNoteButton()->isVisible());
}

// A drawn comment shows its drawing: on the card in place of its text, in a list row under its
// text (at most 150 pt tall). Bytes that are not a drawing, or a drawing no bigger than a point,
// show the text as if there were no ink.
TEST_F(NotesPanelTest, DrawnCommentsShowTheirDrawingOnCardsAndRows) {
    const QByteArray sketch =
        R"({"strokes":[{"points":[[20,20],[220,60],[120,160]],"width":3,"colorHex":"#1C1C1E"}]})";
    const QByteArray tall =
        R"({"strokes":[{"points":[[40,10],[100,150],[40,290],[100,430]],"width":2,"colorHex":"#1C1C1E"}]})";
    const QByteArray dot = R"({"strokes":[{"points":[[50,50]],"width":0.2,"colorHex":"#1C1C1E"}]})";
    struct Case {
        const char* name;
        std::optional<QByteArray> ink;
        bool drawingShown;
    };
    const std::vector<Case> cases = {
        {"no ink", std::nullopt, false},
        {"a drawing", sketch, true},
        {"a tall drawing", tall, true},
        {"bytes that are not a drawing", QByteArray("{\"strokes\":7}"), false},
        {"a drawing no bigger than a point", dot, false},
    };
    QList<QUuid> ids;
    for (const Case& c : cases) {
        tick();
        const WorkspaceObject comment = await(workspace->addComment(QStringLiteral("Typed under the drawing"),
                                                                    {passage(doc, int(ids.size()))}, {}));
        if (c.ink)
            await(workspace->setCommentInk(comment.id, *c.ink));
        ids.append(comment.id);
    }

    NotesCanvasView& canvas = show(false, {360, 1400});
    // The tall drawing's card is taller than the panel: the cards below it are built once scrolled to.
    auto scrolledTo = [&canvas](const QUuid& id) {
        QScrollBar* bar = canvas.scrollArea()->verticalScrollBar();
        for (int value = 0; !canvas.noteCard(id) && value <= bar->maximum(); value += 200) {
            bar->setValue(value);
            settle();
        }
        return canvas.noteCard(id);
    };
    for (int i = 0; i < int(cases.size()); ++i) {
        SCOPED_TRACE(cases[i].name);
        NoteCard* card = scrolledTo(ids[i]);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->drawingPreview() != nullptr, cases[i].drawingShown);
        EXPECT_EQ(card->textField()->isVisible(), !cases[i].drawingShown)
            << "the drawing takes the text's place";
    }
    canvas.scrollArea()->verticalScrollBar()->setValue(0);
    settle();
    DrawingPreview* onCard = canvas.noteCard(ids[1])->drawingPreview();
    ASSERT_TRUE(onCard);
    EXPECT_EQ(onCard->drawingRect().width(), onCard->width()) << "as wide as the card offers";
    EXPECT_NEAR(onCard->height(), onCard->width() * (140.0 + 6) / (200.0 + 6), 2)
        << "as tall as its aspect makes it";
    saveScreenshot(*host, QStringLiteral("notes-drawn-comment-cards"));
    calls.clear();
    QTest::mouseClick(onCard, Qt::LeftButton, {}, onCard->rect().center());
    EXPECT_EQ(calls, QStringList{QStringLiteral("edit")}) << "clicking the drawing opens the comment";

    NotesCanvasView& list = show(true, {360, 1400});
    for (int i = 0; i < int(cases.size()); ++i) {
        SCOPED_TRACE(cases[i].name);
        CardRow* row = list.cardRow(ids[i]);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->drawingPreview() != nullptr, cases[i].drawingShown);
        EXPECT_EQ(row->shownTexts(), QStringList{QStringLiteral("Typed under the drawing")})
            << "the row keeps its text";
    }
    DrawingPreview* tallInRow = list.cardRow(ids[2])->drawingPreview();
    ASSERT_TRUE(tallInRow);
    EXPECT_LE(tallInRow->height(), 150);
    EXPECT_LT(tallInRow->drawingRect().width(), tallInRow->width() / 2);
    EXPECT_NEAR(tallInRow->drawingRect().center().x(), tallInRow->width() / 2, 1) << "centred";
    saveScreenshot(*host, QStringLiteral("notes-drawn-comment-rows"));
    calls.clear();
    // Through the window, so that the click finds its widget as a real one does.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {},
                      tallInRow->mapTo(host.get(), tallInRow->rect().center()));
    EXPECT_EQ(calls, QStringList{QStringLiteral("edit")}) << "the row's face takes the click";
}

} // namespace
