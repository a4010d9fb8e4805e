// The notes panel in the reading pane: beside the page with curves to the passages, as a list in
// the compact sheet, and what its callbacks do to the pane. Renders the screens under screens/.

#include "ReaderPaneFixture.h"
#include "Screenshots.h"
#include "appearance/WindowAppearance.h"
#include "comments/ReaderComments.h"
#include "notes/CapsuleButton.h"
#include "notes/CardRow.h"
#include "notes/ConnectorCanvas.h"
#include "notes/ExcerptCard.h"
#include "notes/GrowingTextField.h"
#include "notes/NoteCard.h"
#include "notes/NotesCanvasView.h"
#include "pdfengine/PageRenderer.h"
#include "reader/NotesSheet.h"
#include "reader/ReaderPaneFactory.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/FlatButton.h"
#include "widgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSemaphore>
#include <functional>
#include <vector>

namespace {

class ReaderPaneNotes : public ::testing::Test, public ReaderPaneFixture {
protected:
    WorkspaceObject comment, excerpt, note, project;

    WorkspaceAnchor line(int index, std::optional<QString> label = std::nullopt) const {
        // The judgment's lines stand 22 points apart from y 720 down.
        const double y = 720 - 22 * index - 3;
        return {.documentId = document.id,
                .pageIndex = 0,
                .quads = {WorkspaceAnchor::quad(QRectF(72, y, 330, 15))},
                .quoteExact = QStringLiteral("passage"),
                .label = std::move(label)};
    }

    void fill() {
        await(workspace->load());
        project =
            await(workspace->addNote(QStringLiteral("Limitation: the appeal was filed on day 89."), {}));
        clock->advance(std::chrono::seconds(1));
        comment = await(workspace->addComment(QStringLiteral("Service under 41A is the whole case."),
                                              {line(3, QStringLiteral("Relied on"))}, {}));
        excerpt = await(workspace->addExcerpt(
            QStringLiteral("We are not persuaded that the service was defective."), line(5), {}));
        note = await(
            workspace->addNote(QStringLiteral("Check Annexure P-4 against the record."), {}, document.id, 0));
        await(workspace->addComment(QStringLiteral("Contrast with the bail order."),
                                    {line(6, QStringLiteral("Overruled by"))}, {}));
    }

    // `beforeNotes` acts on the shown pane before the notes panel opens.
    std::unique_ptr<ReaderDetail> paneWithNotes(QSize size,
                                                const std::function<void(ReaderDetail&)>& beforeNotes = {}) {
        auto pane = shownPane(size);
        if (beforeNotes)
            beforeNotes(*pane);
        pane->setNotesPanel(ReaderPaneFactory::notesPanelFor(*pane, clock));
        bindings.setShowNotes(true);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return pane;
    }

    static NotesCanvasView* panelOf(ReaderDetail& pane) { return pane.findChild<NotesCanvasView*>(); }
};

TEST_F(ReaderPaneNotes, BesideThePageCurvesJoinPassagesToTheirCards) {
    fill();
    auto pane = paneWithNotes({1200, 720});
    NotesCanvasView* panel = panelOf(*pane);
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_FALSE(panel->model().asList());
    ASSERT_TRUE(waitUntil([&] { return pane->model().sourcePositions().size() >= 3; }));
    ConnectorCanvas* canvas = pane->findChild<ConnectorCanvas*>("connectors");
    ASSERT_TRUE(canvas->isVisible());
    EXPECT_TRUE(pane->cardPoints().points().contains(comment.id));
    // The card point is the card's left edge in the row's coordinates, past the panel's edge.
    EXPECT_GT(pane->cardPoints().points().value(comment.id).x(), panel->x());
    saveScreenshot(*pane, QStringLiteral("notes-panel-curves"));
    EXPECT_EQ(canvas->connectors().size(), 3);

    // Going to a card's source moves the page; the compact sheet hides the curves.
    static_cast<QAbstractButton*>(panel->noteCard(comment.id)->sourceChips().value(0))->click();
    ASSERT_TRUE(pane->model().navTarget());
    EXPECT_EQ(pane->model().navTarget()->pageIndex, 0);

    const QPalette dark = WindowAppearance::palette(Appearance::Dark);
    pane->setPalette(dark);
    saveScreenshot(*pane, QStringLiteral("notes-panel-curves-dark"));
}

TEST_F(ReaderPaneNotes, FilteredPanelAndItsEmptyState) {
    await(workspace->load());
    auto pane = paneWithNotes({1100, 640});
    NotesCanvasView* panel = panelOf(*pane);
    saveScreenshot(*panel, QStringLiteral("notes-panel-empty"));
    panel->filterPicker()->findChildren<QAbstractButton*>().at(1)->click();
    EXPECT_EQ(panel->emptyState()->title(), QStringLiteral("No comments yet"));
    saveScreenshot(*panel, QStringLiteral("notes-panel-no-comments"));
    fill();
    panel->filterPicker()->findChildren<QAbstractButton*>().at(2)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->shownCardIds(), (QList<QUuid>{project.id, note.id}));
    saveScreenshot(*panel, QStringLiteral("notes-panel-notes-filter"));
}

TEST_F(ReaderPaneNotes, CompactSheetListsEveryCardAsARow) {
    fill();
    auto pane = paneWithNotes({620, 720});
    ASSERT_TRUE(pane->notesSheet());
    NotesCanvasView* panel = pane->notesSheet()->findChild<NotesCanvasView*>();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->model().asList());
    EXPECT_FALSE(pane->findChild<ConnectorCanvas*>("connectors")->isVisible());
    EXPECT_EQ(panel->shownCardIds().size(), workspace->cards().size());
    pane->notesSheet()->resize(420, 700);
    saveScreenshot(*pane->notesSheet(), QStringLiteral("notes-sheet-list"));

    // Starting a link closes the sheet and waits for the passage.
    panel->cardRow(project.id)->linkButton()->click();
    EXPECT_EQ(bindings.linkingCommentId(), project.id);
    EXPECT_FALSE(bindings.showNotes());
}

TEST_F(ReaderPaneNotes, ANoteTypedBesideThePageIsStored) {
    fill();
    auto pane = paneWithNotes({1200, 720});
    NotesCanvasView* panel = panelOf(*pane);
    panel->addNoteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pane->comments().focusCardId().has_value(); }));
    const QUuid id = *pane->comments().focusCardId();
    QCoreApplication::processEvents();
    NoteCard* card = panel->noteCard(id);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->inputs().isActive);
    card->textField()->setFocus();
    clock->advance(std::chrono::seconds(1));
    card->textField()->insertPlainText(QStringLiteral("Ask for the dispatch register."));
    clock->advance(std::chrono::milliseconds(600));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& c : workspace->cards())
            if (c.id == id)
                return c.text == QStringLiteral("Ask for the dispatch register.");
        return false;
    }));
    // The reveal clears itself after 2 s.
    clock->advance(std::chrono::seconds(2));
    EXPECT_FALSE(pane->comments().focusCardId());
}

// The pane repaints only what an edit changed (a card, a badge, a curve): whatever it changed must be
// among it.
TEST_F(ReaderPaneNotes, TheWindowShowsWhatAFullPaintWouldAfterEachEdit) {
    fill();
    // As on a busy machine: the page's render for the zoom the opened panel leaves it at comes after
    // the panel and its curves are laid out, and meanwhile the page is scaled from its old render.
    const auto gate = std::make_shared<QSemaphore>();
    QPointer<PageRenderer> renderer;
    const auto releaseRenders = [&] {
        if (renderer)
            renderer->setJobGate({});
        gate->release(1000);
    };
    const auto releasedAtTheEnd = qScopeGuard(releaseRenders);
    auto pane = paneWithNotes({1200, 720}, [&](ReaderDetail& shown) {
        renderer = shown.pdfKitView()->pdfView()->renderer();
        renderer->setJobGate([gate] { gate->acquire(); });
    });
    ASSERT_TRUE(waitUntil([&] { return pane->model().sourcePositions().size() >= 3; }));
    ASSERT_FALSE(pagesInViewRendered(*pane));
    const auto moved = [&](const WorkspaceObject& card, int toLine) {
        WorkspaceObject changed = card;
        changed.anchors[0] = line(toLine, card.anchors[0].label);
        return changed;
    };
    struct Step {
        const char* name;
        std::function<void()> edit;
    };
    const std::vector<Step> steps{
        {"a shown comment's text",
         [&] {
             await(workspace->updateNoteText(comment.id, QStringLiteral("Served.")));
         }},
        {"a project note's text",
         [&] {
             await(workspace->updateNoteText(project.id, QStringLiteral("Day 90.")));
         }},
        {"a curve's label",
         [&] {
             await(workspace->setSourceLabel(comment.id, 0, QStringLiteral("Distinguished")));
         }},
        {"a comment moved to another line",
         [&] {
             await(workspace->store()->upsert(moved(comment, 1)));
             await(workspace->refresh());
         }},
        {"a comment added",
         [&] {
             const QList<WorkspaceAnchor> anchors{line(2)};
             await(workspace->addComment(QStringLiteral("Compare the diary entry."), anchors, {}));
         }},
        {"a comment deleted",
         [&] {
             await(workspace->deleteCard(comment.id));
         }},
        {"an excerpt deleted",
         [&] {
             await(workspace->deleteCard(excerpt.id));
         }},
        {"a note moved on the canvas",
         [&] {
             await(workspace->moveNote(note.id, CanvasRect{10, 10, 200, 90}));
         }},
        {"the page scrolled",
         [&] {
             QScrollBar* bar = pane->pdfKitView()->pdfView()->verticalScrollBar();
             bar->setValue(bar->value() + 60);
         }},
    };
    // The edits wait for that render. A page scaled from another zoom differs by a shade where only a
    // part of it is painted again (the smooth scaling's rounding follows the area painted), so a
    // window and a whole paint would differ without any stale pixel. With the render here and painted,
    // nothing is pending but each edit's own repaint, which must cover all that the edit changed.
    releaseRenders();
    ASSERT_TRUE(waitUntil([&] { return pagesInViewRendered(*pane); }));
    saveScreenshot(*pane, QStringLiteral("notes-pane-before-edits"));
    onScreen(*pane);
    for (const Step& step : steps) {
        clock->advance(std::chrono::seconds(1));
        step.edit();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(pagesInViewRendered(*pane)) << step.name << " showed a page not rendered yet";
        const QImage shown = onScreen(*pane);
        const QImage fresh = paintedAfresh(*pane);
        EXPECT_EQ(shown, fresh) << "after " << step.name << ": stale pixels within "
                                << qPrintable(QDebug::toString(differingArea(shown, fresh)));
    }
    saveScreenshot(*pane, QStringLiteral("notes-pane-after-edits"));
}

} // namespace
