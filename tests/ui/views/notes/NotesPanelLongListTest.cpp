#include "NotesPanelTestSupport.h"
#include "Screenshots.h"
#include "notes/CardRow.h"
#include "notes/ExcerptCard.h"
#include "notes/GrowingTextField.h"
#include "notes/NoteCard.h"
#include "widgets/LineClampLabel.h"

#include <QDebug>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

namespace {

using namespace std::chrono_literals;

// A project with many cards beside one document: comments on its pages, every third an excerpt,
// some of them long enough to wrap over several lines.
class NotesPanelLongListTest : public NotesPanelTest {
protected:
    QList<WorkspaceObject> cards;

    void fill(int count) {
        const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < count; ++i) {
            const bool excerpt = i % 3 == 2;
            QString text = QStringLiteral("Card %1 on the notice under Section 41A").arg(i);
            if (i % 4 == 1)
                text +=
                    QStringLiteral(", which was never served on the applicant before the arrest").repeated(3);
            cards.append({.id = QUuid::createUuid(),
                          .projectId = projectId,
                          .spaceId = projectId,
                          .kind = excerpt ? WorkspaceObjectKind::excerpt : WorkspaceObjectKind::comment,
                          .coordSpace = CoordSpace::canvas,
                          .canvas = CanvasRect{28, 96, 210, 96},
                          .text = text,
                          .anchors = {passage(doc, i)},
                          .updatedAt = start.addSecs(i)});
        }
        const QList<WorkspaceObject> objects = cards;
        await(workspace->store()->perform(
            [objects](const WorkspaceStore&) { return WorkspaceStore::Upserts{.objects = objects}; }));
        await(workspace->refresh());
    }

    // The card views built now, in the order they stand.
    static QList<QWidget*> built(NotesCanvasView& view) {
        QList<QWidget*> views;
        for (const QUuid& id : view.shownCardIds()) {
            QWidget* card = view.noteCard(id)      ? static_cast<QWidget*>(view.noteCard(id))
                            : view.excerptCard(id) ? static_cast<QWidget*>(view.excerptCard(id))
                                                   : static_cast<QWidget*>(view.cardRow(id));
            if (card)
                views.append(card);
        }
        return views;
    }

    // Built views stand one under the other, none over another, each as tall as it asks to be.
    static void expectStacked(const QList<QWidget*>& views) {
        for (int i = 0; i < views.size(); ++i) {
            QWidget* view = views[i];
            EXPECT_GE(view->height(), view->hasHeightForWidth() ? view->heightForWidth(view->width())
                                                                : view->sizeHint().height());
            if (i > 0)
                EXPECT_GT(view->y(), views[i - 1]->geometry().bottom())
                    << "card " << i << " overlaps the one above";
        }
    }

    void scrollTo(NotesCanvasView& view, int value) {
        view.scrollArea()->verticalScrollBar()->setValue(value);
        settle();
    }
};

// With hundreds of cards, the panel builds only those on and near the screen, in either form, and
// builds the others as they are scrolled to; every card is listed, and built cards never overlap.
TEST_F(NotesPanelLongListTest, BuildsOnlyTheCardsNearTheScreen) {
    fill(600);
    for (const bool asList : {false, true}) {
        SCOPED_TRACE(asList ? "list" : "cards");
        NotesCanvasView& view = show(asList, {360, 640});
        EXPECT_EQ(view.shownCardIds().size(), 600);
        const QList<QWidget*> first = built(view);
        ASSERT_FALSE(first.isEmpty());
        EXPECT_LT(first.size(), 60) << "cards far below the screen are not built";
        EXPECT_LE(first.first()->y(), 40) << "the first card stands at the top";
        expectStacked(first);

        QScrollBar* bar = view.scrollArea()->verticalScrollBar();
        scrollTo(view, bar->maximum());
        scrollTo(view, bar->maximum()); // the last cards, measured now, may have moved the end
        const QList<QWidget*> last = built(view);
        ASSERT_FALSE(last.isEmpty());
        EXPECT_LT(last.size(), 60);
        const QUuid lastId = view.shownCardIds().last();
        EXPECT_TRUE(view.noteCard(lastId) || view.excerptCard(lastId) || view.cardRow(lastId))
            << "the last cards are built once scrolled to";
        const QUuid firstId = view.shownCardIds().first();
        EXPECT_FALSE(view.noteCard(firstId) || view.excerptCard(firstId) || view.cardRow(firstId))
            << "the first ones are let go";
        expectStacked(last);
        if (!asList)
            saveScreenshot(*host, QStringLiteral("notes-long-list-end"));
    }
}

// A card edited far from the screen takes the room its new text needs, and gives it back when the
// text is short again: the rows keep a card's height only while it is the same card. That holds for a
// card never built, and for one on the screen whose passage moved far below in the same edit (built
// and measured till then, it goes without being seen again).
TEST_F(NotesPanelLongListTest, ACardEditedFarFromTheScreenTakesTheRoomOfItsNewText) {
    fill(300);
    const struct {
        const char* name;
        int card;
        std::optional<qint64> toPage;
    } cases[] = {
        {"a card far below, never built", 240, std::nullopt},
        {"a card on the screen, moved far below", 0, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotesCanvasView& view = show(false, {360, 640});
        const QWidget* content = view.scrollArea()->widget();
        const int before = content->minimumHeight();
        const WorkspaceObject was = *stored(cards[c.card].id);
        WorkspaceObject edited = was;
        edited.text = QStringLiteral("A line of its own.\n").repeated(20);
        if (c.toPage)
            edited.anchors[0] = passage(doc, *c.toPage);
        tick();
        await(workspace->store()->upsert(edited));
        await(workspace->refresh());
        settle();
        EXPECT_FALSE(view.noteCard(was.id)) << "not built";
        const int grown = content->minimumHeight();
        EXPECT_GE(grown, before + 15 * 18);
        tick();
        await(workspace->store()->upsert(was));
        await(workspace->refresh());
        settle();
        // (Cards that came into view meanwhile were measured: the list's height may differ by that.)
        EXPECT_LE(content->minimumHeight(), grown - 15 * 18);
    }
}

// After each edit the panel, which follows the changed cards only, lists the rows and headers that a
// panel built afresh over the same workspace shows. (Heights may differ: a panel keeps the height of
// a card it measured, where a new one estimates.) Scrolled half way down, an edit moves built cards
// far from the screen while they still wait for their own layout, and they go safely.
TEST_F(NotesPanelLongListTest, AfterEachEditItShowsWhatAPanelBuiltAfreshShows) {
    fill(200);
    for (const auto& [asList, halfWay] :
         {std::pair{false, true}, {true, true}, {false, false}, {true, false}}) {
        SCOPED_TRACE(asList ? "list" : "cards");
        SCOPED_TRACE(halfWay ? "scrolled half way" : "at the top");
        NotesCanvasView& view = show(asList, {360, 640});
        if (halfWay)
            scrollTo(view, view.scrollArea()->verticalScrollBar()->maximum() / 2);
        const auto expectAsFresh = [&](const char* step) {
            settle();
            // Only what the edit changed was painted again (the rows, the scroll bar): that must be
            // all it changed.
            const QImage shown = onScreen(*host);
            const QImage painted = paintedAfresh(*host);
            EXPECT_EQ(shown, painted)
                << step << ": stale area " << qPrintable(QDebug::toString(differingArea(shown, painted)));
            NotesCanvasView fresh(workspace, clock, host.get());
            fresh.model().setDocumentId(doc);
            fresh.model().setDocuments(view.model().documents());
            fresh.model().setAsList(asList);
            fresh.model().setFilter(view.model().filter());
            fresh.setGeometry(view.geometry());
            fresh.show();
            settle();
            EXPECT_EQ(view.shownCardIds(), fresh.shownCardIds()) << step;
            EXPECT_EQ(view.headerTitles(), fresh.headerTitles()) << step;
            // The rows built, headers too, stand one under the other.
            QList<QWidget*> rows;
            for (QWidget* row :
                 view.scrollArea()->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (row->isVisible())
                    rows.append(row);
            std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
            for (qsizetype i = 1; i < rows.size(); ++i)
                EXPECT_GT(rows[i]->y(), rows[i - 1]->geometry().bottom())
                    << step << ": row " << i << " overlaps";
        };
        const auto moved = [&](const WorkspaceObject& card, qint64 page) {
            WorkspaceObject changed = *stored(card.id);
            changed.anchors[0] = passage(doc, page);
            return changed;
        };
        tick();
        await(workspace->updateNoteText(cards[150].id, QStringLiteral("Served.\n").repeated(9)));
        expectAsFresh("a card far below edited");
        tick();
        await(workspace->updateNoteText(cards[0].id, QStringLiteral("Served on day one.\n").repeated(3)));
        expectAsFresh("a shown card edited");
        tick();
        await(workspace->store()->upsert(moved(cards[120], 1)));
        await(workspace->refresh());
        expectAsFresh("a card's passage moved up the document");
        tick();
        await(workspace->deleteCard(cards[1].id));
        await(workspace->deleteCard(cards[160].id));
        expectAsFresh("cards deleted");
        tick();
        const WorkspaceObject note = await(workspace->addNote(QStringLiteral("Ask for the register."), {}));
        expectAsFresh("a project note added");
        tick();
        const WorkspaceObject second = await(workspace->addNote(QStringLiteral("Ask for the diary."), {}));
        expectAsFresh("a second project note added");
        tick();
        await(workspace->addComment(QStringLiteral("New"), {passage(doc, 3)}, {}));
        expectAsFresh("a comment added");
        view.model().setFilter(PanelFilter::Comments);
        tick();
        await(workspace->updateNoteText(note.id, QStringLiteral("Hidden by the filter.")));
        expectAsFresh("a hidden note edited");
        view.model().setFilter(PanelFilter::All);
        tick();
        await(workspace->deleteCard(note.id));
        expectAsFresh("a project note deleted");
        tick();
        await(workspace->deleteCard(second.id));
        expectAsFresh("the last project note deleted");
        if (!asList && halfWay)
            saveScreenshot(*host, QStringLiteral("notes-long-list-after-edits"));
    }
}

// A card being typed in stays, with what was typed, when it is scrolled far away, and its text is
// saved as on any card; following a page scrolls to a card that was not built.
TEST_F(NotesPanelLongListTest, ACardBeingTypedInOutlivesScrollingAway) {
    fill(300);
    NotesCanvasView& view = show(false, {360, 640});
    NoteCard* card = view.noteCard(cards[0].id);
    ASSERT_TRUE(card);
    card->textField()->setFocus();
    card->textField()->moveCursor(QTextCursor::End);
    tick();
    QTest::keyClicks(card->textField(), QStringLiteral(" (served late)"));
    scrollTo(view, view.scrollArea()->verticalScrollBar()->maximum());
    ASSERT_EQ(view.noteCard(cards[0].id), card) << "the card being typed in is kept";
    clock->advance(600ms);
    ASSERT_TRUE(waitUntil([&] {
        return stored(cards[0].id)->text ==
               QStringLiteral("Card 0 on the notice under Section 41A (served late)");
    }));

    view.setFocus();
    const WorkspaceObject& far = cards[150]; // the comment on page 150
    EXPECT_FALSE(view.noteCard(far.id));
    view.model().setCurrentPage(0);
    view.model().setCurrentPage(150);
    settle();
    QWidget* shown =
        view.noteCard(far.id) ? static_cast<QWidget*>(view.noteCard(far.id)) : view.excerptCard(far.id);
    ASSERT_TRUE(shown) << "the followed card is built";
    const QRect inViewport(shown->mapTo(view.scrollArea()->viewport(), QPoint(0, 0)), shown->size());
    EXPECT_TRUE(view.scrollArea()->viewport()->rect().intersects(inViewport)) << "and on screen";
}

// An excerpt of a passage that ran over two lines of the page keeps its line break as a line of its
// own: no line of the quote holds a break (which would be drawn as two lines in the room of one, over
// its neighbours), and the quote is as tall as its lines.
TEST_F(NotesPanelLongListTest, AnExcerptOfATwoLinePassageDrawsEachLineInItsOwnRoom) {
    struct Case {
        const char* name;
        QString text;
        QStringList firstLines;
    };
    const Case cases[] = {
        {"a break",
         QStringLiteral("The applicant was arrested\non 3 March"),
         {QStringLiteral("The applicant was arrested"), QStringLiteral("on 3 March")}},
        {"a Windows break",
         QStringLiteral("First line\r\nsecond line"),
         {QStringLiteral("First line"), QStringLiteral("second line")}},
        {"breaks past the fourth line",
         QStringLiteral("one\ntwo\nthree\nfour\nfive"),
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
          QStringLiteral("four five")}},
    };
    QList<QUuid> ids;
    for (const Case& c : cases) {
        tick();
        ids.append(await(workspace->addExcerpt(c.text, passage(doc, int(ids.size())), {})).id);
    }
    NotesCanvasView& view = show(false, {360, 900});
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        ExcerptCard* card = view.excerptCard(ids[i]);
        ASSERT_TRUE(card);
        LineClampLabel* quote = card->quote();
        const QStringList lines = quote->linesAt(quote->width());
        EXPECT_EQ(lines, cases[i].firstLines);
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) ||
                         line.contains(QChar(QChar::LineSeparator)));
        EXPECT_GE(quote->height(), int(lines.size()) * quote->fontMetrics().lineSpacing());
    }
    saveScreenshot(*host, QStringLiteral("notes-two-line-excerpts"));
}

} // namespace
