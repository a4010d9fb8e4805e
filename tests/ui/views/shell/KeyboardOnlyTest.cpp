/*
 * Drives the signed-in demo window by key events alone and checks where each key lands: research
 * and Acts searches, the opened page's scroll, zoom and find keys, pen mode, the brief, notes and
 * assistant shortcuts, and the focus rings. Each test begins with openWindow, which signs in,
 * opens the demo matter, installs the mode screens and a documents column, then activates the
 * window so that QApplication has a focus widget. From then on, press and type send keys to
 * whatever holds the focus, and tabTo walks the Tab order. The fixture's TearDown then checks that
 * no request or waiting task outlives the window.
 */
#include "DemoWindowFixture.h"
#include "Screenshots.h"
#include "acts/ActsController.h"
#include "acts/ActsHost.h"
#include "acts/ActsIndexList.h"
#include "acts/ActsReaderPane.h"
#include "acts/ActsResultsPane.h"
#include "acts/ActsRows.h"
#include "acts/ActsSearchView.h"
#include "appearance/WindowAppearance.h"
#include "assistant/AskCaseView.h"
#include "assistant/AskController.h"
#include "assistant/AskInputField.h"
#include "brief/BriefEditorView.h"
#include "brief/BriefModal.h"
#include "brief/BriefPanel.h"
#include "documents/DocumentsColumn.h"
#include "pdf/FindBar.h"
#include "pdf/PDFKitView.h"
#include "pdf/ReaderPDFView.h"
#include "reader/ReaderDetail.h"
#include "research/JudgmentPreviewPane.h"
#include "research/JudgmentSaveFooter.h"
#include "research/ResearchController.h"
#include "research/ResearchHost.h"
#include "research/ResearchResultsList.h"
#include "research/ResearchSearchBar.h"
#include "research/ResearchView.h"
#include "research/ResultRowView.h"
#include "shell/ModeScreens.h"
#include "shell/ProjectsSidebar.h"
#include "widgets/FlatButton.h"
#include "widgets/FocusRing.h"
#include "widgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <algorithm>

// The whole signed-in window driven by key events alone, as a user without a mouse drives it.
namespace {

// Fixture for these tests: the helpers send keys where the focus is rather than to a chosen
// widget, so a key that a test expects to reach some widget only gets there through the window's
// own focus handling.
class KeyboardOnly : public DemoWindowFixture {
protected:
    // The demo matter open in a window with its screens, active so that it has a focus widget.
    ReaderShell& openWindow() {
        // Must come before openDemoMatter: the model needs the account and backend before the
        // library can load the demo matter.
        signInAsDemo();
        projectId = openDemoMatter();
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
        // returning void and this one returns a reference; a null id is reported, but the test
        // still runs.
        EXPECT_FALSE(projectId.isNull());
        ReaderShell& shell = *harness->shell;
        // The Research and Acts shortcuts and the documents list that the tests reach for need
        // these screens and this column in the shell.
        ModeScreens::install(shell);
        shell.setDocumentsColumn(new DocumentsColumn(harness->state.get()));
        // Without an active window QApplication::focusWidget() is null; qWaitForWindowActive waits
        // until the platform has actually activated it.
        harness->window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(harness->window.get()));
        return shell;
    }

    // Null whenever no window of the application is active.
    static QWidget* focus() { return QApplication::focusWidget(); }

    // A key (or chord) sent where the focus is, as the keyboard sends it.
    void press(QKeyCombination key) {
        // Falls back to the window when nothing has the focus, so a key always has a target.
        QWidget* target = focus() ? focus() : harness->window.get();
        // The combination is split back into key and modifiers: Qt::CTRL | Qt::SHIFT | Qt::Key_R
        // sends Key_R with Ctrl and Shift held.
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
    }
    // Lets a bare key such as Qt::Key_Down be passed without spelling out a combination.
    void press(Qt::Key key) { press(QKeyCombination(key)); }
    // Unlike press there is no fallback here: text goes to the current focus widget, so a test
    // types only after checking or waiting for the focus.
    void type(const QString& text) { QTest::keyClicks(focus(), text); }

    // Tab until `wanted` holds the focus; false when it never does within a window's worth of stops.
    bool tabTo(const QWidget* wanted) {
        // Sends no Tab at all when `wanted` already has the focus; 60 stops is the cap, so a
        // widget outside the Tab order costs 60 key presses and then returns false.
        for (int i = 0; i < 60 && focus() != wanted; ++i)
            press(Qt::Key_Tab);
        return focus() == wanted;
    }

    // What `area` (in `widget`'s coordinates) shows now, in the window's pixels.
    QImage shown(QWidget& widget, const QRect& area) {
        // A few rounds of events let pending layouts and paints run before the window is grabbed.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const QImage image = harness->window->grab().toImage();
        // The grab is in device pixels: at a ratio of 2, a 10×10 area at (5,5) becomes 20×20 at
        // (10,10).
        const qreal scale = image.devicePixelRatio();
        // Mapped to the window because the grab covers the whole window, not just `widget`.
        const QPointF origin = QPointF(widget.mapTo(harness->window.get(), area.topLeft())) * scale;
        return image.copy(QRect(origin.toPoint(), (QSizeF(area.size()) * scale).toSize()));
    }

    // How much the most changed pixel of two pictures of one area differs (1: none changed): a ring
    // drawn where there was none stands out by 3 or more.
    static double mostChanged(const QImage& before, const QImage& after) {
        // Starts at 1, the ratio of two identical colours, so two identical pictures give 1.
        double most = 1;
        // Only the overlap of the two pictures is compared, so a size mismatch does not read past
        // either image.
        for (int y = 0; y < std::min(before.height(), after.height()); ++y)
            for (int x = 0; x < std::min(before.width(), after.width()); ++x)
                most = std::max(most, contrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)));
        return most;
    }

    // Set by openWindow; null when the demo matter or its documents never arrived.
    QUuid projectId;
};

TEST_F(KeyboardOnly, ResearchFromTheLibraryWithoutADocumentSearchOpenAndSaveAJudgment) {
    ReaderShell& shell = openWindow();
    ReaderModel& model = *harness->model;
    // The shortcut is checked from the library with nothing open, so it cannot depend on a reading
    // pane having the focus.
    ASSERT_FALSE(harness->state->selectedDocument().has_value()) << "no document is open";
    const qsizetype documentsBefore = model.project(projectId)->documents.size();

    press(Qt::CTRL | Qt::SHIFT | Qt::Key_R);
    ASSERT_EQ(shell.mode(), ReaderShell::Mode::Research) << "the shortcut works from the library";
    auto* host = qobject_cast<ResearchHost*>(shell.modeScreen());
    ASSERT_TRUE(host && host->screen());
    ResearchView& view = *host->screen();
    // The search field must take the focus as the screen opens, or the typing below would go
    // elsewhere.
    EXPECT_EQ(focus(), view.searchBar()->field()) << "typing goes to the query, not the Library button";

    type(QStringLiteral("bail"));
    press(Qt::Key_Return);
    // Both conditions matter: `searching` is also false before a search starts, so only results
    // that are present as well show that this search has finished.
    ASSERT_TRUE(waitUntil(
        [&] { return !view.controller()->searching() && !view.controller()->results().isEmpty(); }));
    EXPECT_EQ(shell.mode(), ReaderShell::Mode::Research) << "Return searched instead of going back";

    const QList<ResultRowView*> rows = view.results()->rows();
    // At least two rows so that Down, Down, Up visits distinct rows and lands back on the first.
    ASSERT_GE(rows.size(), 2);
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), rows.at(0)) << "Down from the field reaches the first result";
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), rows.at(1));
    press(Qt::Key_Up);
    EXPECT_EQ(focus(), rows.at(0));
    // Return on a focused row selects that row's judgment; the id check below ties the selection
    // to the row, not just to some result.
    press(Qt::Key_Return);
    ASSERT_TRUE(view.controller()->selected().has_value());
    EXPECT_EQ(view.controller()->selected()->id(), rows.at(0)->card().id());
    // The footer's save button reflects the loaded detail, so the test waits for loading to end
    // before looking for it.
    ASSERT_TRUE(waitUntil([&] { return !view.controller()->loadingDetail(); }));

    FlatButton* save = view.preview()->footer()->saveButton();
    // A hidden or disabled button cannot take the focus, so tabTo would spend all 60 Tabs and
    // fail; waiting first separates those causes.
    ASSERT_TRUE(waitUntil([&] { return save->isVisible() && save->isEnabled(); }));
    ASSERT_TRUE(tabTo(save)) << "the save button is in the Tab order";
    // Space activates a focused Qt button, the keyboard's counterpart of a click.
    press(Qt::Key_Space);
    // The project's document count rising is the only sign of the save checked here.
    EXPECT_TRUE(waitUntil([&] { return model.project(projectId)->documents.size() > documentsBefore; }))
        << "the judgment was saved into the project";

    press(Qt::CTRL | Qt::SHIFT | Qt::Key_A);
    // From Research the Acts shortcut switches modes directly, and Alt+Left then returns to the
    // library, not to Research.
    EXPECT_EQ(shell.mode(), ReaderShell::Mode::Acts) << "from research the Acts shortcut goes straight there";
    press(Qt::ALT | Qt::Key_Left);
    EXPECT_EQ(shell.mode(), ReaderShell::Mode::Library) << "Alt+Left goes back to the library";
}

TEST_F(KeyboardOnly, ActsFromTheLibraryOpenAnActAndASectionFromTheIndex) {
    ReaderShell& shell = openWindow();
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_A);
    ASSERT_EQ(shell.mode(), ReaderShell::Mode::Acts);
    auto* host = qobject_cast<ActsHost*>(shell.modeScreen());
    ASSERT_TRUE(host && host->screen());
    ActsSearchView& view = *host->screen();
    // The Acts screen opens with its search field focused, like the Research screen.
    EXPECT_EQ(focus(), &view.searchField());

    ActsController& controller = view.controller();
    // Waits on both flags, since an empty list with loading finished would leave no rows to move
    // through.
    ASSERT_TRUE(waitUntil([&] { return !controller.loadingMajor() && !controller.majorActs().isEmpty(); }));
    QCoreApplication::processEvents(); // the rows are laid out
    const QList<MajorActRow*> majors = view.resultsPane().majorRows();
    // Two major rows so the second Down is seen to move and Return opens the second Act, not the
    // first.
    ASSERT_GE(majors.size(), 2);
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), majors.at(0)) << "Down from the field reaches the major Acts";
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), majors.at(1));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !controller.loadingAct() && controller.detail().has_value(); }));
    ASSERT_TRUE(controller.selected().has_value());
    // The opened Act is the one whose row had the focus when Return was pressed.
    EXPECT_EQ(controller.selected()->actid, majors.at(1)->row().actid);

    // Search, and the hits are reachable the same way.
    ASSERT_TRUE(tabTo(&view.searchField()));
    // tabTo has just returned the focus to the search field, so the query goes there.
    type(QStringLiteral("bail"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !controller.searching() && !controller.results().isEmpty(); }));
    // Lets the hit rows be laid out before Down tries to move onto them.
    QCoreApplication::processEvents();
    press(Qt::Key_Down);
    // value(0) yields null when there are no hit rows, so the assertion fails cleanly instead of
    // indexing an empty list.
    ASSERT_EQ(focus(), view.resultsPane().hitRows().value(0));
    const QString hitAct = view.resultsPane().hitRows().at(0)->hit().actid;
    press(Qt::Key_Return);
    // Matching the selected act to the hit's act keeps a load left over from the major Act from
    // satisfying the wait.
    ASSERT_TRUE(waitUntil([&] {
        return !controller.loadingAct() && controller.selected() && controller.selected()->actid == hitAct &&
               controller.detail().has_value();
    }));

    ActsIndexView& index = view.readerPane().indexView();
    // Two rows at least, so End moves the index's current row away from where it started and
    // opening it gives a different section.
    ASSERT_TRUE(waitUntil([&] { return index.model()->rowCount() >= 2; }));
    ASSERT_TRUE(tabTo(&index)) << "the index is in the Tab order";
    const auto before = controller.currentSection();
    // End makes the last index row current; Return then opens that row's section.
    press(Qt::Key_End);
    press(Qt::Key_Return);
    ASSERT_TRUE(controller.currentSection().has_value());
    EXPECT_NE(controller.currentSection(), before) << "Return opens the section under the focus";
}

TEST_F(KeyboardOnly, TheOpenedPageTakesThePageKeysAndEscapeClosesTheInnermostThingFirst) {
    ReaderShell& shell = openWindow();
    auto* column = qobject_cast<DocumentsColumn*>(shell.documentsColumn());
    ASSERT_TRUE(column);
    ASSERT_TRUE(waitUntil([&] { return column->list()->model()->rowCount() >= 2; }));
    // Clicked in the column, as the fault was found.
    QListView* list = column->list();
    const QModelIndex first = list->model()->index(0, 0);
    // The click lands on the centre of the first row's rectangle in the list's viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    // Kept so the page keys can later be shown not to have changed the open document.
    const auto opened = harness->state->selectedDocument();
    ASSERT_TRUE(opened.has_value());
    auto* pane = qobject_cast<ReaderDetail*>(shell.readingPane()->pane());
    ASSERT_TRUE(pane);
    ReaderPDFView* page = pane->pdfKitView()->pdfView();
    ASSERT_TRUE(waitUntil([&] { return page->pageCount() > 0; }));
    // Opening from the list moves the focus to the page, which the page keys below rely on.
    EXPECT_EQ(focus(), page) << "opening a document puts the focus on the page";
    // Zoom in until there is something to scroll, whatever the page's size.
    for (int i = 0; i < 8 && page->verticalScrollBar()->maximum() == 0; ++i)
        press(Qt::CTRL | Qt::Key_Plus);
    // Up to eight Ctrl+Plus steps; if the page still does not scroll, the scroll checks below
    // would mean nothing.
    ASSERT_GT(page->verticalScrollBar()->maximum(), 0);

    // Page Down moves off the top, End goes to the scroll maximum and Home goes back to 0.
    press(Qt::Key_PageDown);
    EXPECT_GT(page->verticalScrollBar()->value(), 0);
    press(Qt::Key_End);
    EXPECT_EQ(page->verticalScrollBar()->value(), page->verticalScrollBar()->maximum());
    press(Qt::Key_Home);
    EXPECT_EQ(page->verticalScrollBar()->value(), 0);
    // The selected document is still the one the click opened, so these keys were not taken by the
    // documents list.
    EXPECT_EQ(harness->state->selectedDocument(), opened) << "the page keys stayed on the page";

    // The find bar is the innermost: Escape closes it (not just ends editing in its field).
    press(Qt::CTRL | Qt::Key_F);
    FindBar* find = pane->pdfKitView()->findBar();
    ASSERT_TRUE(find->isVisible());
    // Ctrl+F opens the find bar with its field focused, so the typing goes into the query.
    EXPECT_EQ(focus(), find->field());
    type(QStringLiteral("the"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(find->isVisible());
    // Closing the find bar returns the focus to the page, not to the list or the window.
    EXPECT_EQ(focus(), page) << "reading goes on from the page";

    // Pen mode, from its shortcut; Escape ends it.
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    // The ink tool is set asynchronously after the shortcut, so the test waits for it; Escape then
    // clears it back to none.
    ASSERT_TRUE(waitUntil([&] { return pane->model().inkTool().has_value(); }));
    EXPECT_EQ(pane->model().inkTool(), InkTool::Pen);
    press(Qt::Key_Escape);
    EXPECT_FALSE(pane->model().inkTool().has_value());

    // Tab reaches the pane's toolbar.
    QAction* bookmark = pane->action(ReaderToolbarItem::Id::Bookmark);
    // widgetForAction gives the toolbar's own button for the bookmark action; the toolbar is found
    // by its object name.
    ASSERT_TRUE(tabTo(pane->findChild<QToolBar*>("toolbar")->widgetForAction(bookmark)))
        << "the toolbar is in the Tab order";
}

TEST_F(KeyboardOnly, ZoomKeysStepTheZoomAndThePaneSaysThePageAndTheZoom) {
    ReaderShell& shell = openWindow();
    const QUuid document = harness->model->project(projectId)->documents.first().id;
    harness->state->setSelectedDocument(document);
    auto* pane = qobject_cast<ReaderDetail*>(shell.readingPane()->pane());
    ASSERT_TRUE(pane);
    ReaderPDFView* page = pane->pdfKitView()->pdfView();
    ASSERT_TRUE(waitUntil([&] { return page->pageCount() > 0; }));
    // The fitted zoom is kept so Ctrl+0 can be checked to return to exactly it.
    const double fitted = page->zoom();
    // With 12 pages the status must start with "Page 1 of 12 · ".
    const QString pages = QStringLiteral(" of %1 · ").arg(page->pageCount());
    EXPECT_TRUE(pane->pdfKitView()->statusText().startsWith(QStringLiteral("Page 1") + pages))
        << pane->pdfKitView()->statusText().toStdString();

    // Ctrl+Plus and Ctrl+= both zoom in; direction 1 means the zoom must rise, -1 that it must
    // fall.
    const struct {
        const char* name;
        QKeyCombination key;
        int direction;
    } cases[] = {
        {"Ctrl+Plus", Qt::CTRL | Qt::Key_Plus, 1},
        {"Ctrl+=", Qt::CTRL | Qt::Key_Equal, 1},
        {"Ctrl+Minus", Qt::CTRL | Qt::Key_Minus, -1},
    };
    for (const auto& c : cases) {
        const double before = page->zoom();
        press(c.key);
        // Checks the direction of each step; the next line rules out a step that leaves the zoom
        // unchanged.
        EXPECT_EQ(page->zoom() > before, c.direction > 0) << c.name;
        EXPECT_NE(page->zoom(), before) << c.name;
        // A step is a familiar percentage, never more than about a quarter.
        EXPECT_LE(std::max(page->zoom(), before) / std::min(page->zoom(), before), 1.34) << c.name;
        // The status ends with the zoom as a rounded percentage: a zoom of 1.25 must end the text
        // with "125%".
        EXPECT_TRUE(
            pane->pdfKitView()->statusText().endsWith(QStringLiteral("%1%").arg(qRound(page->zoom() * 100))))
            << c.name << " " << pane->pdfKitView()->statusText().toStdString();
    }
    press(Qt::CTRL | Qt::Key_0);
    EXPECT_TRUE(page->autoScales()) << "Ctrl+0 fits the width again";
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so recomputing the fitted zoom need
    // not match bit for bit.
    EXPECT_DOUBLE_EQ(page->zoom(), fitted);
}

TEST_F(KeyboardOnly, FindZoomHitsAndPageKeysActOnTheDocumentWhereverTheFocusIs) {
    ReaderShell& shell = openWindow();
    harness->state->setSelectedDocument(harness->model->project(projectId)->documents.first().id);
    auto* pane = qobject_cast<ReaderDetail*>(shell.readingPane()->pane());
    ASSERT_TRUE(pane);
    ReaderPDFView* page = pane->pdfKitView()->pdfView();
    FindBar* find = pane->pdfKitView()->findBar();
    // More than one page so there is something for Page Down to scroll even before zooming.
    ASSERT_TRUE(waitUntil([&] { return page->pageCount() > 1; }));
    QListView* documents = shell.findChild<DocumentsColumn*>()->list();
    QScrollBar* scroll = page->verticalScrollBar();

    // From the documents list: find, a hit further, zoom, a screen down and back.
    documents->setFocus();
    ASSERT_EQ(focus(), documents);
    // Recorded so the end of this block can show the list kept its current row through all of
    // these keys.
    const int selected = documents->currentIndex().row();
    press(Qt::CTRL | Qt::Key_F);
    ASSERT_TRUE(find->isVisible()) << "Ctrl+F from the sidebar";
    type(QStringLiteral("the"));
    press(Qt::Key_Return); // searches at once rather than after the typing pause
    // More than two hits, so a next hit after the current one exists for Ctrl+G to reach.
    ASSERT_TRUE(waitUntil([&] { return page->searchHitCount() > 2; }));
    saveScreenshot(*harness->window, QStringLiteral("keys-find-from-the-sidebar"));
    const int hit = page->currentHit();
    // The typing left the focus in the find field; it is moved back so the next-hit and
    // previous-hit keys are sent from the list.
    documents->setFocus();
    press(Qt::CTRL | Qt::Key_G);
    EXPECT_EQ(page->currentHit(), hit + 1) << "the next hit from the sidebar";
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_G);
    EXPECT_EQ(page->currentHit(), hit);
    find->dismiss();
    const double zoom = page->zoom();
    press(Qt::CTRL | Qt::Key_Plus);
    EXPECT_GT(page->zoom(), zoom) << "Ctrl++ from the sidebar";
    const int top = scroll->value();
    press(Qt::Key_PageDown);
    EXPECT_GT(scroll->value(), top) << "Page Down from the sidebar scrolls the document";
    press(Qt::Key_PageUp);
    // Page Up undoes exactly one Page Down, back to the value recorded before.
    EXPECT_EQ(scroll->value(), top);
    EXPECT_EQ(documents->currentIndex().row(), selected) << "the list keeps its choice";

    // After the brief's Done, with the focus wherever that left it.
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_B);
    BriefPanel* brief = shell.briefPanel();
    ASSERT_TRUE(waitUntil([&] { return brief->modal() && brief->modal()->editor(); }));
    QTextEdit* editor = brief->modal()->editor();
    // The brief opens with its editor focused; the page-key check below needs the focus inside the
    // brief.
    ASSERT_TRUE(waitUntil([&] { return focus() == editor; }));
    // In the brief's text the page keys and typing are its own.
    type(QStringLiteral("Bail"));
    const int before = scroll->value();
    press(Qt::Key_PageDown);
    EXPECT_EQ(scroll->value(), before) << "Page Down in the brief stays the brief's";
    EXPECT_TRUE(editor->toPlainText().contains(QStringLiteral("Bail")));
    // Done is clicked with the mouse, leaving the focus wherever closing the brief puts it; the
    // keys that follow must still reach the document.
    QTest::mouseClick(brief->modal()->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !harness->state->bindings()->showBrief(); }));
    press(Qt::CTRL | Qt::Key_F);
    EXPECT_TRUE(find->isVisible()) << "Ctrl+F after the brief's Done";
    find->dismiss();
    press(Qt::CTRL | Qt::Key_0);
    EXPECT_TRUE(page->autoScales()) << "Ctrl+0 after the brief's Done";
}

TEST_F(KeyboardOnly, TheAssistantTheBriefAndTheNotesFromTheirShortcuts) {
    ReaderShell& shell = openWindow();
    harness->state->setSelectedDocument(harness->model->project(projectId)->documents.first().id);
    auto* pane = qobject_cast<ReaderDetail*>(shell.readingPane()->pane());
    ASSERT_TRUE(pane);
    ASSERT_TRUE(waitUntil([&] { return pane->pdfKitView()->pdfView()->pageCount() > 0; }));

    // Notes: the shortcut turns the panel on and off.
    const bool notes = harness->state->bindings()->showNotes();
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    // Each press flips showNotes, so two presses restore the starting value whatever it was.
    EXPECT_NE(harness->state->bindings()->showNotes(), notes);
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    EXPECT_EQ(harness->state->bindings()->showNotes(), notes);

    // The brief: open, write, bold.
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_B);
    // showBrief is read without waiting: the binding changes as the shortcut is handled.
    ASSERT_TRUE(harness->state->bindings()->showBrief());
    BriefPanel* brief = shell.briefPanel();
    ASSERT_TRUE(waitUntil([&] { return brief->modal() && brief->modal()->editor(); }));
    QTextEdit* editor = brief->modal()->editor();
    ASSERT_TRUE(waitUntil([&] { return focus() == editor; })) << "the brief opens ready to write";
    // Ctrl+B before any text sets bold for the characters typed next.
    press(Qt::CTRL | Qt::Key_B);
    type(QStringLiteral("Bail"));
    EXPECT_TRUE(editor->toPlainText().contains(QStringLiteral("Bail")));
    QTextCursor cursor = editor->textCursor();
    // After typing, the caret is after "Bail"; one step left puts it before "l", and charFormat
    // gives the format of the character before the caret, "i".
    cursor.movePosition(QTextCursor::Left);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold) << "Ctrl+B bolds what follows";
    press(Qt::Key_Escape);
    EXPECT_NE(focus(), editor) << "Escape ends editing";
    // Escape both takes the focus out of the editor and closes the brief, so a single key does
    // what Done does.
    EXPECT_TRUE(waitUntil([&] { return !harness->state->bindings()->showBrief(); }))
        << "Escape closes the brief, the innermost thing open, as Done does";
    EXPECT_TRUE(waitUntil([&] { return brief->isHidden(); }));

    // The assistant: the sheet opens with the caret in its question field.
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_I);
    // Checked at once: the sheet exists as soon as the shortcut has been handled.
    ASSERT_TRUE(pane->askSheet());
    auto* ask = qobject_cast<AskCaseView*>(pane->askSheet());
    ASSERT_TRUE(ask);
    ASSERT_TRUE(waitUntil([&] { return focus() == ask->inputField(); }))
        << "the sheet opens ready for a question";
    type(QStringLiteral("What was the bail condition?"));
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !ask->controller()->messages().isEmpty(); })) << "Return asks";
    // Waiting until the assistant is no longer busy lets the reply finish before Escape closes the
    // sheet.
    EXPECT_TRUE(waitUntil([&] { return !ask->controller()->busy(); }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !pane->askSheet(); })) << "Escape closes the sheet";
}

TEST_F(KeyboardOnly, TheListsAndThePageShowTheFocusAndDownChoosesTheFirstDocument) {
    ReaderShell& shell = openWindow();
    ASSERT_FALSE(harness->state->selectedDocument().has_value());

    // The projects list: a ring on the row the keys act on, only while the list has the focus (seen in
    // the screenshots; the rows' pixels are no measure on a busy machine).
    QListWidget* projects = shell.sidebar()->list();
    auto* column = qobject_cast<DocumentsColumn*>(shell.documentsColumn());
    ASSERT_TRUE(column);
    QListView* documents = column->list();
    documents->setFocus(Qt::OtherFocusReason);
    // Focus is set elsewhere first because setFocus on a widget that already has it sends no new
    // focus event; TabFocusReason then makes the list receive the focus as if Tab reached it.
    projects->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(projects->hasFocus());
    saveScreenshot(*harness->window, QStringLiteral("keyboard-focus-projects"));

    // The documents list: the same, on the row Down will choose. Reached afresh, as Tab reaches it.
    ASSERT_TRUE(waitUntil([&] { return documents->model()->rowCount() >= 2; }));
    // With no current row the list is in the state it has when first reached; setting the focus
    // then makes row 0 current.
    documents->selectionModel()->clearCurrentIndex();
    documents->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(documents->currentIndex().row(), 0) << "the list makes its first row current";
    EXPECT_TRUE(documents->hasFocus());
    saveScreenshot(*harness->window, QStringLiteral("keyboard-focus-documents"));
    // Down must choose row 0, the current row, rather than moving on to row 1.
    press(Qt::Key_Down);
    const QUuid first = harness->model->project(projectId)->documents.first().id;
    EXPECT_EQ(harness->state->selectedDocument(), first) << "Down chose the first document, not the second";

    // The page: a ring round it while it has the focus from the keyboard, gone once it is clicked.
    auto* pane = qobject_cast<ReaderDetail*>(shell.readingPane()->pane());
    ASSERT_TRUE(pane);
    ReaderPDFView* page = pane->pdfKitView()->pdfView();
    ASSERT_TRUE(waitUntil([&] { return page->pageCount() > 0; }));
    documents->setFocus(Qt::OtherFocusReason);
    // The same two-step focus change as above, so the page gets a fresh focus event with a
    // keyboard reason.
    page->setFocus(Qt::TabFocusReason);
    auto* ring = pane->pdfKitView()->findChild<FocusRing*>();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    // Over the page's own edges (its drawing is the screenshot's; the page's pixels under it change
    // with renders, so they are no measure on a busy machine).
    EXPECT_TRUE(waitUntil([&] { return ring->geometry() == page->geometry(); }));
    saveScreenshot(*harness->window, QStringLiteral("keyboard-focus-page"));
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, page->viewport()->rect().center());
    // A mouse click on the page hides the ring, since the click itself shows where the user is
    // working.
    EXPECT_FALSE(ring->isVisible()) << "a click shows where it works by itself";
}

// Every stop of Tab in research shows the focus (none is a bare scroll area or panel), and Tab
// reaches both tabs of a judgment.
TEST_F(KeyboardOnly, EveryTabStopOfResearchShowsTheFocus) {
    ReaderShell& shell = openWindow();
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_R);
    auto* host = qobject_cast<ResearchHost*>(shell.modeScreen());
    ASSERT_TRUE(host && host->screen());
    ResearchView& view = *host->screen();
    // Opening Research focuses its query field, so the typing goes there.
    type(QStringLiteral("bail"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] { return !view.controller()->searching() && !view.controller()->results().isEmpty(); }));
    press(Qt::Key_Down);
    // Down then Return opens the first result so that the preview, with its two tabs, is present
    // before walking the Tab order.
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view.controller()->detail().has_value(); }));
    QCoreApplication::processEvents();

    QLineEdit* field = view.searchBar()->field();
    // Starting from the query field means the walk ends when Tab brings the focus back to it.
    field->setFocus(Qt::TabFocusReason);
    QList<QWidget*> stops;
    QStringList names;
    // Capped at 60 presses; a Tab order that never returns to the field leaves the loop here and
    // fails the assertion after it.
    for (int i = 0; i < 60; ++i) {
        press(Qt::Key_Tab);
        QWidget* stop = focus();
        if (stop == field)
            break;
        stops.append(stop);
        // Each stop's class name and accessible name, joined by a colon, for the failure messages
        // and the trace.
        names << QString::fromLatin1(stop->metaObject()->className()) + u':' + stop->accessibleName();
        // A scroll area is a stop of its own only where its keys matter, and then a ring shows it.
        const auto rings = stop->parentWidget()->findChildren<FocusRing*>(Qt::FindDirectChildrenOnly);
        const bool ringed =
            std::any_of(rings.cbegin(), rings.cend(), [](FocusRing* r) { return r->isVisible(); });
        // Comparing metaObject pointers matches only exact QWidget or QFrame instances, so
        // subclasses with their own focus drawing are not counted as bare.
        const bool bare = (qobject_cast<QScrollArea*>(stop) && !ringed) ||
                          stop->metaObject() == &QWidget::staticMetaObject ||
                          stop->metaObject() == &QFrame::staticMetaObject;
        EXPECT_FALSE(bare) << "an empty stop: " << names.last().toStdString();
        if (qobject_cast<QScrollArea*>(stop))
            saveScreenshot(*harness->window, QStringLiteral("keyboard-focus-research-summary"));
    }
    // From here on, any failure also prints the full list of stops visited.
    SCOPED_TRACE(names.join(QStringLiteral(", ")).toStdString());
    ASSERT_EQ(focus(), field) << "Tab comes back round";
    // The preview's segmented picker is expected to have exactly two buttons, one per tab of the
    // judgment.
    const QList<QAbstractButton*> tabs =
        view.preview()->findChild<SegmentedPicker*>()->findChildren<QAbstractButton*>();
    ASSERT_EQ(tabs.size(), 2);
    for (QAbstractButton* tab : tabs)
        EXPECT_TRUE(stops.contains(tab)) << tab->text().toStdString() << " is a Tab stop";
}

} // namespace
