/*
 * Drives the reading pane through its real widgets with synthetic mouse and key events, then
 * checks the model, the workspace, settings or child processes. Most tests first set fixture
 * fields, such as the document's URL, the pdfText helpers and cache, or a Desktop whose callbacks
 * record calls. They then build the pane with shownPane(), which returns it shown with its page
 * loaded. Drawing tools, notes layout, highlight removal, text reading, downloads and sharing are
 * each checked through the state they leave behind.
 */
#include "ChildProcesses.h"
#include "ReaderPaneFixture.h"
#include "Screenshots.h"
#include "pdf/FloatingAIButton.h"
#include "pdf/InkCaptureLayer.h"
#include "pdf/InkDrawing.h"
#include "pdfengine/process/HelperLauncher.h"
#include "pdfengine/text/PageTextCache.h"
#include "pdfengine/text/TextHelperPool.h"
#include "reader/NotesSheet.h"
#include "reader/OfflineStateOverlay.h"
#include "widgets/DragHandle.h"
#include "widgets/ElidingLabel.h"
#include "widgets/FlatButton.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QThreadPool>
#include <QToolBar>

using namespace pdfviewtest;
using Id = ReaderToolbarItem::Id;

namespace {

class ReaderDetailView : public ::testing::Test, public ReaderPaneFixture {};

// Undo and Redo stay hidden until a drawing tool is on. Turning the pen on creates the ink layer,
// with Undo visible but disabled because no stroke exists yet.
TEST_F(ReaderDetailView, ToolbarFollowsTheToolAndTheStrokeHistory) {
    auto pane = shownPane();
    EXPECT_TRUE(pane->findChild<ReaderToolbar*>("readerToolbar")->findAction()->isVisible());
    EXPECT_TRUE(pane->findChild<ReaderToolbar*>("readerToolbar")->shareAction()->isVisible())
        << "an imported file may be shared";
    EXPECT_FALSE(pane->action(Id::Undo)->isVisible());
    EXPECT_FALSE(pane->action(Id::Redo)->isVisible());

    pane->action(Id::Pen)->trigger();
    ASSERT_TRUE(pane->findChild<InkCaptureLayer*>("inkLayer"));
    EXPECT_TRUE(pane->action(Id::Undo)->isVisible());
    EXPECT_FALSE(pane->action(Id::Undo)->isEnabled());
    EXPECT_FALSE(pane->action(Id::Redo)->isEnabled());
    EXPECT_EQ(pane->action(Id::Pen)->text(), QStringLiteral("Stop drawing"));
    EXPECT_TRUE(pane->pdfKitView()->pdfView()->drawingActive());

    // One drag makes one stroke, which enables Undo.
    drag(pane->findChild<InkCaptureLayer*>("inkLayer"), {150, 120}, {300, 140});
    EXPECT_TRUE(pane->action(Id::Undo)->isEnabled());
    // Ctrl+Z goes through a shortcut, so the window must be active and focus must be in the PDF
    // view before the key click.
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    pane->pdfKitView()->pdfView()->setFocus();
    QTest::keyClick(pane->pdfKitView()->pdfView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(pane->action(Id::Undo)->isEnabled());
    EXPECT_TRUE(pane->action(Id::Redo)->isEnabled());

    // Triggering the highlighter once switches the layer's tool; triggering it again turns drawing
    // off and removes the layer. Redo stays visible because the undone stroke is still in the
    // history.
    pane->action(Id::Highlighter)->trigger();
    ASSERT_TRUE(pane->findChild<InkCaptureLayer*>("inkLayer"));
    EXPECT_EQ(pane->findChild<InkCaptureLayer*>("inkLayer")->tool(), InkTool::Highlighter);
    pane->action(Id::Highlighter)->trigger();
    EXPECT_FALSE(pane->findChild<InkCaptureLayer*>("inkLayer"));
    EXPECT_TRUE(pane->action(Id::Redo)->isVisible()) << "a stroke can still be redone";
}

TEST_F(ReaderDetailView, ALongTitleIsCutWithAnEllipsisAndShownWholeInItsTooltip) {
    document.title =
        QStringLiteral("Ravindra Kelkar v. State of Maharashtra through the Inspector of Police, "
                       "Deccan Gymkhana Police Station");
    // At 700 wide the long title cannot fit, which forces elision.
    auto pane = shownPane({700, 600});
    ElidingLabel* title = pane->titleLabel();
    EXPECT_EQ(title->fullText(), document.title);
    EXPECT_TRUE(title->text().endsWith(QStringLiteral("…"))) << title->text().toStdString();
    // The elided text must fit inside the label's own width.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
    EXPECT_EQ(title->toolTip(), document.title);
    EXPECT_GT(pane->findChild<QToolBar*>("toolbar")->width(), 0) << "the toolbar keeps its room";
}

TEST_F(ReaderDetailView, AStrokeRunningOntoTheNextPageIsStoredOnThePageWhereItBegan) {
    auto pane = shownPane();
    pane->action(Id::Pen)->trigger();
    ReaderPDFView* view = pane->pdfKitView()->pdfView();
    // From near the bottom of page 1 down into page 2.
    const QPointF start = view->convertFromPage(QPointF(200, 30), 0);
    const QPointF end = view->convertFromPage(QPointF(260, 700), 1);
    ASSERT_EQ(view->pageAt(end), 1);
    drag(pane->findChild<InkCaptureLayer*>("inkLayer"), start, end);

    // The whole stroke is kept on page 0 in page 0's coordinates. Its end, drawn on page 2,
    // therefore falls at a negative y.
    const auto& ink = pane->model().markup().store().inkByPage();
    ASSERT_TRUE(ink.contains(0));
    EXPECT_FALSE(ink.contains(1));
    const auto drawing = InkDrawing::fromJson(ink.value(0));
    ASSERT_TRUE(drawing && drawing->strokes.size() == 1);
    const InkStroke& stroke = drawing->strokes[0];
    EXPECT_NEAR(stroke.points.first().x(), 200, 1);
    EXPECT_NEAR(stroke.points.first().y(), 30, 1);
    EXPECT_LT(stroke.points.last().y(), 0) << "below page 1's bottom, in page 1's space";
    // The pen's default colour and width.
    EXPECT_EQ(stroke.colorHex, QStringLiteral("#0A84FF"));
    EXPECT_EQ(stroke.width, 3);
    // The workspace holds the same JSON as the pane's markup store.
    EXPECT_EQ(workspace->documentInkNow(document.id).value(0), ink.value(0));
}

TEST_F(ReaderDetailView, NotesPanelStandsBesideThePageBehindItsDividerOrInASheetWhenCompact) {
    auto pane = shownPane({1100, 700});
    auto* panel = new QLabel(QStringLiteral("Notes"));
    pane->setNotesPanel(panel);
    EXPECT_FALSE(panel->isVisible());
    bindings.setShowNotes(true);
    // The width of the row that holds the page area, the divider and the panel.
    const int row = pane->findChild<QWidget*>("pdfArea")->parentWidget()->width();
    EXPECT_TRUE(panel->isVisible());
    // The default panel is 360 wide at the row's right edge. The page area gets the rest less 11
    // for the divider: row minus 371.
    EXPECT_EQ(panel->width(), 360);
    EXPECT_EQ(panel->x(), row - 360);
    EXPECT_EQ(pane->findChild<QWidget*>("pdfArea")->width(), row - 371);

    // Dragging the divider 40 points toward the page widens the panel; the end stores the width.
    auto* handle = pane->findChild<DragHandle*>(QStringLiteral("notesDivider"));
    ASSERT_TRUE(handle);
    const QPoint grip(5, handle->height() / 2);
    send(handle, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    // Moving the grip 40 to the left widens the panel from 360 to 400. The width is stored in
    // settings only when the mouse is released.
    send(handle, QEvent::MouseMove, grip - QPoint(40, 0), Qt::LeftButton);
    EXPECT_EQ(panel->width(), 400);
    EXPECT_FALSE(settings->contains(ReaderDetailModel::notesPanelWidthKey()));
    send(handle, QEvent::MouseButtonRelease, grip - QPoint(40, 0), Qt::NoButton);
    EXPECT_EQ(settings->value(ReaderDetailModel::notesPanelWidthKey()).toDouble(), 400);

    // In compact width the panel is moved into the notes sheet and the divider is hidden.
    pane->setCompactOverride(true);
    ASSERT_TRUE(pane->notesSheet());
    EXPECT_EQ(panel->window(), pane->notesSheet());
    EXPECT_FALSE(handle->isVisible());
    // Rejecting the sheet clears showNotes and puts the panel back into the row.
    pane->notesSheet()->reject(); // swiped away
    EXPECT_FALSE(bindings.showNotes());
    EXPECT_FALSE(pane->notesSheet());
    EXPECT_EQ(panel->parentWidget(), pane->findChild<QWidget*>("pdfArea")->parentWidget())
        << "the panel comes back to the pane";
}

TEST_F(ReaderDetailView, RemovingWhereNothingIsHighlightedSaysSo) {
    auto pane = shownPane();
    // Quads where none of the pane's highlights lie.
    const SelectionInfo plain{.quadsByPage = {{0, {Quad{72, 650, 100, 12}}}},
                              .quote = QStringLiteral("text")};
    Q_EMIT pane->pdfKitView()->menuAction(ReaderMenuAction::RemoveHighlight, plain);
    QMessageBox* alert = pane->nothingToRemoveAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("No highlight here"));
    EXPECT_EQ(alert->text(),
              QStringLiteral("Select text that's already highlighted, then choose Remove Highlight."));
    // Accepting the alert clears the model's nothingToRemove flag.
    alert->accept();
    EXPECT_FALSE(pane->model().nothingToRemove());
}

// A highlight the PDF file itself carries shows on the page but is no mark of ours: Remove Highlight
// over it says so, instead of asking for text that is already highlighted.
TEST_F(ReaderDetailView, RemovingOverTheFilesOwnHighlightSaysWhyItStays) {
    pdffixture::Page page;
    // The page carries one highlight annotation of its own over the first line. The file is
    // rewritten before shownPane so the pane reads this PDF.
    page.lines = {{72, 720, 12, "The applicant was remanded to police custody."}};
    page.annotations = {"<< /Type /Annot /Subtype /Highlight /Rect [70 716 340 732] "
                        "/QuadPoints [70 732 340 732 70 716 340 716] /C [1 0.84 0.04] >>"};
    QFile file(document.url->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(pdffixture::makePdf({page}));
    file.close();
    auto pane = shownPane();

    // The quad spans y 717 to 729, inside the annotation's rect of y 716 to 732.
    const SelectionInfo overIt{.quadsByPage = {{0, {Quad{72, 717, 200, 12}}}},
                               .quote = QStringLiteral("The applicant was remanded")};
    Q_EMIT pane->pdfKitView()->menuAction(ReaderMenuAction::RemoveHighlight, overIt);
    QMessageBox* alert = pane->nothingToRemoveAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), ReaderDetail::kFileMarkTitle);
    EXPECT_EQ(alert->text(), ReaderDetail::kFileMarkMessage);
    saveScreenshot(*alert, QStringLiteral("reader-remove-file-highlight"));
    alert->accept();
    EXPECT_FALSE(pane->model().nothingToRemove());
    // Processing deferred deletes removes the closed alert before the next Remove Highlight asks
    // for a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed alert goes

    // Elsewhere on the page nothing is highlighted at all.
    const SelectionInfo below{.quadsByPage = {{0, {Quad{72, 500, 100, 12}}}}, .quote = QStringLiteral("x")};
    Q_EMIT pane->pdfKitView()->menuAction(ReaderMenuAction::RemoveHighlight, below);
    ASSERT_TRUE(pane->nothingToRemoveAlert());
    EXPECT_EQ(pane->nothingToRemoveAlert()->windowTitle(), QStringLiteral("No highlight here"));
    pane->nothingToRemoveAlert()->accept();
}

// The document a pane shows has its text read by the program's text helpers once its first page is
// painted, and kept in the program's cache: a search then rules out the pages that cannot hold the
// needle without QtPdf.
TEST_F(ReaderDetailView, TheDocumentsTextIsReadByTheProgramsHelpersAndKept) {
    TextHelperSettings settings;
    settings.niceness = 0; // other tests keep the machine busy
    // pdfText is set before shownPane so the pane's document uses this pool and an on-disk cache
    // under root.
    pdfText = {std::make_shared<TextHelperPool>(settings),
               std::make_shared<const PageTextCache>(root.filePath(QStringLiteral("text-cache")),
                                                     QStringLiteral("reader"))};
    {
        auto pane = shownPane();
        PdfDocument* shown = pane->pdfKitView()->pdfView()->document();
        ASSERT_TRUE(waitUntil([&] { return shown->pagesWithText() == shown->pageCount(); }));
        // A phrase absent from the document's text is ruled out, and one present in it is not.
        EXPECT_TRUE(shown->rulesOut(QStringLiteral("habeas corpus"), 1));
        EXPECT_FALSE(shown->rulesOut(QStringLiteral("Annexure P-4"), 1));
        // Exactly one helper is started for this document's text.
        EXPECT_EQ(pdfText.helpers->started(), 1);
    }
    QThreadPool::globalInstance()->waitForDone(); // the text is kept when the pane closes
    // A second pane for the same file finds the text in the cache, so the started count stays at
    // 1.
    auto again = shownPane();
    PdfDocument* shown = again->pdfKitView()->pdfView()->document();
    ASSERT_TRUE(waitUntil([&] { return shown->pagesWithText() == shown->pageCount(); }));
    EXPECT_EQ(pdfText.helpers->started(), 1) << "the kept text, with no helper";
}

// A closed document's helpers end with it: closing the pane kills the helper reading its text (here one
// that hangs on the first page), and no text helper process is left (the page helper started ahead for
// the next document lives on: it is watched through the text helpers' own launcher).
TEST_F(ReaderDetailView, ClosingThePaneEndsItsDocumentsHelpers) {
    TextHelperSettings settings;
    settings.program = QStringLiteral(TAVRIN_FAULTY_TEXT_HELPER);
    settings.arguments = {QStringLiteral("hang"), QStringLiteral("0")};
    settings.niceness = 0;
    // A separate launcher gives a thread id, which is then used to list the helper processes it
    // started.
    settings.launcher = std::make_shared<HelperLauncher>();
    const int launcherThread = settings.launcher->threadId();
    // With no cache, the text can come only from the helper.
    pdfText = {std::make_shared<TextHelperPool>(settings), nullptr};
    {
        auto pane = shownPane();
        // The test waits until the helper is both counted as running and alive as a child process
        // before the pane is closed.
        ASSERT_TRUE(waitUntil([&] {
            return pdfText.helpers->running() == 1 &&
                   !childprocesses::livingChildren(launcherThread).isEmpty();
        }));
    }
    // The pane is destroyed at the end of the block: the running count drops at once, while the
    // process's exit is awaited.
    EXPECT_EQ(pdfText.helpers->running(), 0);
    EXPECT_TRUE(waitUntil([&] { return childprocesses::livingChildren(launcherThread).isEmpty(); }));
}

TEST_F(ReaderDetailView, AFailedDownloadOffersTryAgainWhichDownloadsAfresh) {
    document.url = QUrl(QStringLiteral("http://127.0.0.1:1/files/never.pdf")); // nothing listens there
    document.fileId = 77;
    ReaderDetail pane(model(), &network, clock);
    pane.resize(900, 600);
    pane.show();
    // Right after show, before the event loop runs, the overlay already reports Downloading.
    EXPECT_EQ(pane.findChild<OfflineStateOverlay*>("offlineOverlay")->state(),
              ReaderOfflineState::Downloading);
    EXPECT_TRUE(pane.findChild<OfflineStateOverlay*>("offlineOverlay")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return pane.model().offlineState() == ReaderOfflineState::Unavailable; }));
    EXPECT_TRUE(pane.findChild<OfflineStateOverlay*>("offlineOverlay")->retryButton()->isVisible());

    // Try again sets the state back to Downloading at once, then fails again because nothing
    // answers.
    QTest::mouseClick(pane.findChild<OfflineStateOverlay*>("offlineOverlay")->retryButton(), Qt::LeftButton);
    EXPECT_EQ(pane.findChild<OfflineStateOverlay*>("offlineOverlay")->state(),
              ReaderOfflineState::Downloading);
    ASSERT_TRUE(waitUntil([&] { return pane.model().offlineState() == ReaderOfflineState::Unavailable; }));
    // With only a remote URL that never downloaded, Share stays hidden.
    EXPECT_FALSE(pane.findChild<ReaderToolbar*>("readerToolbar")->shareAction()->isVisible());
}

TEST(FloatingAIButtonTest, TheWholeCircleTakesClicksButNotTheCornersOfItsSquare) {
    FloatingAIButton button;
    button.show();
    int clicks = 0;
    QObject::connect(&button, &FloatingAIButton::clicked, [&] { ++clicks; });
    // The centre and three points near the edge of the circle all count as clicks; the corners
    // (3,3) and (54,54) do not.
    const QPoint points[] = {{28, 28}, {6, 28}, {28, 52}, {46, 44}};
    for (const QPoint& p : points)
        QTest::mouseClick(&button, Qt::LeftButton, {}, p);
    EXPECT_EQ(clicks, 4);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(54, 54));
    EXPECT_EQ(clicks, 4);
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Ask about this document"));
}

TEST_F(ReaderDetailView, TheAskButtonAsksForTheAssistant) {
    auto pane = shownPane();
    QSignalSpy asked(pane.get(), &ReaderDetail::askRequested);
    QTest::mouseClick(pane->findChild<FloatingAIButton*>("askButton"), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_TRUE(pane->model().isAsking());
}

TEST_F(ReaderDetailView, ShareOpensTheFileOrSavesACopyAndNothingElse) {
    QList<QUrl> opened;
    const QString copyPath = root.filePath(QStringLiteral("copy.pdf"));
    // The callbacks replace opening and the save dialog: one records the URL, the other returns a
    // fixed copy path.
    ReaderToolbar::Desktop desktop{.openWith =
                                       [&](const QUrl& url) {
                                           opened.append(url);
                                           return true;
                                       },
                                   .askSavePath =
                                       [&](QWidget*, const QString& suggested) {
                                           // The suggested name ends with the document's file
                                           // name.
                                           EXPECT_TRUE(suggested.endsWith(QStringLiteral("judgment.pdf")));
                                           return copyPath;
                                       }};
    auto pane = shownPane({1100, 700}, desktop);
    ReaderToolbar* share = pane->findChild<ReaderToolbar*>("readerToolbar");
    QStringList labels;
    for (QAction* a : share->shareMenu()->actions())
        labels.append(a->text());
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Open With…"), QStringLiteral("Save a Copy…")}));

    // Open With receives the document's URL, and Save a Copy writes a byte-identical file.
    share->shareMenu()->actions()[0]->trigger();
    EXPECT_EQ(opened, QList<QUrl>{*document.url});
    share->shareMenu()->actions()[1]->trigger();
    QFile original(document.url->toLocalFile()), copy(copyPath);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());

    // With a non-file URL, Share is hidden and openWith returns false without calling the
    // callback, so opened stays at one entry.
    share->setDocumentURL(QUrl(QStringLiteral("https://files.example.in/a.pdf?key=secret")));
    EXPECT_FALSE(share->shareAction()->isVisible());
    EXPECT_FALSE(share->openWith());
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
