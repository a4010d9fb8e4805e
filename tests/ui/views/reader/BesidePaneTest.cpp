/*
 * Exercises the reading pane with a second document shown beside the open one. The fixture writes
 * two two-page PDFs and registers them with a remote document in one project. It then shows the
 * signed-in window, installs the pane factory and selects the order. Each test drives the shared
 * window state through openDocument, openBeside, setPendingNav and setSecondaryNav, then checks
 * the ReaderDetail and SecondaryDocPane models for navigation targets, annotation stores, button
 * state, zoom and the unavailable notice. Beside-pane checks that expect a delayed passage call
 * settle first.
 */
#include "../pdf/PdfViewTestSupport.h"
#include "../shell/ShellViewTestSupport.h"
#include "common/PendingNav.h"
#include "pdf/PDFKitView.h"
#include "pdf/ReaderPDFView.h"
#include "reader/ReaderDetail.h"
#include "reader/ReaderPaneFactory.h"
#include "reader/SecondaryDocPane.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/ElidingLabel.h"
#include "workspace/AnnotationMapping.h"
#include "workspace/WorkspaceController.h"

#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// Two PDFs of one project in the signed-in window, the reading pane built as the window builds it.
class BesidePane : public ::testing::Test {
protected:
    // The steps run in a fixed order: files on disk before documents point at them, the model
    // before the window is shown, and the factory before any selection, so that selecting the
    // order builds its pane through that factory.
    BesidePane() {
        for (const QString name : {QStringLiteral("order"), QStringLiteral("affidavit")})
            harness.env.writeFile(QStringLiteral("imports/%1.pdf").arg(name),
                                  pdffixture::makePdf(pdfviewtest::twoPages()));
        order =
            makeDocument(QStringLiteral("Order of 5 February"),
                         QUrl::fromLocalFile(harness.env.documentsFile(QStringLiteral("imports/order.pdf"))));
        affidavit = makeDocument(
            QStringLiteral("Affidavit in reply"),
            QUrl::fromLocalFile(harness.env.documentsFile(QStringLiteral("imports/affidavit.pdf"))));
        // A backend file that cannot be fetched: nothing listens on the discard port.
        remote = makeDocument(QStringLiteral("Charge sheet"),
                              QUrl(QStringLiteral("http://127.0.0.1:9/files/7")), 7);
        // All three documents belong to one project, so both the open pane and the beside pane
        // read the same workspace.
        project = makeProject(QStringLiteral("Sharma bail matter"), {order, affidavit, remote});
        harness.model =
            std::make_unique<ReaderModel>(harness.env.environment(), QList<LibraryProject>{project});
        harness.show(ShellWindowHarness::defaultAccount(), ShellWindowHarness::idle(), {1500, 800});
        // Installed after show and before setSelectedDocument, so the first reading pane for the
        // order comes from this factory.
        harness.shell->setReadingPaneFactory(ReaderPaneFactory::make(*harness.state, harness.env.settings));
        harness.state->setSelectedProject(project.id);
        harness.state->setSelectedDocument(order.id);
    }

    // Null whenever the reading pane currently holds something other than a ReaderDetail.
    ReaderDetail* pane() const { return qobject_cast<ReaderDetail*>(harness.shell->readingPane()->pane()); }
    SecondaryDocPane* beside() const {
        ReaderDetail* p = pane();
        // A missing main pane gives null here too, so tests can assert the beside view is gone
        // after close.
        return p ? qobject_cast<SecondaryDocPane*>(p->secondaryPane()) : nullptr;
    }
    // One quad on the given page; pages are counted from zero, so page 1 is the second page of a
    // twoPages fixture.
    static WorkspaceAnchor passage(const QUuid& document, qint64 page) {
        return {.documentId = document, .pageIndex = page, .quads = {quadList(Quad{72, 690, 100, 14})}};
    }
    // A beside view only moves to its first passage once it has loaded and the pending-passage
    // delay has passed on the test clock, so later checks of navTarget depend on this call.
    void settle(SecondaryDocPane& view) {
        ASSERT_TRUE(waitUntil([&] { return view.model().isLoaded(); }));
        harness.env.clock->advance(SecondaryDocModel::kPendingPassageDelay);
    }

    ShellWindowHarness harness;
    LibraryDocument order, affidavit, remote;
    LibraryProject project;
};

TEST_F(BesidePane, TheOpenPaneActsOnEachNewRequestForItsOwnDocumentOnly) {
    ReaderDetail* open = pane();
    ASSERT_TRUE(open);
    // Waits for ink to be ready so the later requests are handled by a fully set-up pane, and
    // confirms that selecting alone sets no target.
    ASSERT_TRUE(waitUntil([&] { return open->model().inkReady(); }));
    EXPECT_FALSE(open->model().navTarget());

    harness.state->openDocument(order.id, passage(order.id, 1));
    ASSERT_EQ(pane(), open) << "the same document keeps its pane";
    ASSERT_TRUE(open->model().navTarget());
    EXPECT_EQ(open->model().navTarget()->pageIndex, 1);
    const QUuid first = open->model().navTarget()->id;

    // Asking for the identical passage again must still produce a fresh target id; a check on page
    // alone could not tell this apart from an ignored request.
    harness.state->openDocument(order.id, passage(order.id, 1));
    EXPECT_NE(open->model().navTarget()->id, first) << "the same passage asked again is a new request";
    const QUuid second = open->model().navTarget()->id;

    // A pending navigation for the affidavit must leave this pane's pending anchor, token and
    // current target unchanged.
    harness.state->setPendingNav(PendingNav::make(affidavit.id, passage(affidavit.id, 0)));
    EXPECT_FALSE(open->model().inputs().pendingAnchor);
    EXPECT_FALSE(open->model().inputs().pendingNavToken);
    EXPECT_EQ(open->model().navTarget()->id, second) << "a request for another document is not this pane's";
}

TEST_F(BesidePane, TheBesideViewHasItsOwnStoreAndFollowsItsOwnRequests) {
    ReaderModel& model = *harness.model;
    const ReaderAnnotation held{.id = QUuid::createUuid(),
                                .pageIndex = 0,
                                .quads = {Quad{72, 690, 100, 14}},
                                .colorHex = QStringLiteral("#FFD60A")};
    // Written to the workspace before the beside view exists, so the view's separate store must
    // load it on creation.
    await(model.workspace(project.id)->addDocumentHighlight(held, affidavit.id));

    harness.state->openBeside(affidavit.id, passage(affidavit.id, 1));
    SecondaryDocPane* view = beside();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->titleLabel()->fullText(), affidavit.title);
    EXPECT_FALSE(view->swapButton()->isHidden());
    // Compares addresses: the beside view must not share the main pane's markup store.
    EXPECT_NE(&view->model().store(), &pane()->model().markup().store());
    settle(*view);
    EXPECT_EQ(view->model().store().byPage().value(0).value(0).id, held.id) << "what the workspace held";
    ASSERT_TRUE(view->model().navTarget()) << "moved once loaded and after the pause";
    EXPECT_EQ(view->model().navTarget()->pageIndex, 1);
    // Waits for page 0 to render so the screenshot shows content rather than an empty view.
    ASSERT_TRUE(waitUntil([&] { return view->pdfKitView()->pdfView()->isRendered(0); }));
    saveScreenshot(*harness.window, QStringLiteral("beside-pane"));

    // Later requests act at once, even for the same passage; a request naming another document and
    // a passage without rectangles (the page as a whole).
    const QUuid loadedTarget = view->model().navTarget()->id;
    // No settle here: once loaded, a repeat request is acted on immediately and gets a new target
    // id.
    harness.state->openBeside(affidavit.id, passage(affidavit.id, 1));
    ASSERT_EQ(beside(), view) << "the same beside document keeps its view";
    EXPECT_NE(view->model().navTarget()->id, loadedTarget);
    const QUuid again = view->model().navTarget()->id;
    // A secondary navigation naming the order, not the beside document, must leave the beside
    // target untouched.
    harness.state->setSecondaryNav(PendingNav::make(order.id, passage(order.id, 0)));
    EXPECT_EQ(view->model().navTarget()->id, again);
    // An anchor with no quads targets the whole page, so the resulting target has no rect.
    harness.state->openBeside(affidavit.id, WorkspaceAnchor{.documentId = affidavit.id, .pageIndex = 0});
    EXPECT_EQ(view->model().navTarget()->pageIndex, 0);
    EXPECT_FALSE(view->model().navTarget()->rect);

    // A highlight made afterwards in the workspace reaches only a new view.
    const ReaderAnnotation later{.id = QUuid::createUuid(),
                                 .pageIndex = 1,
                                 .quads = {Quad{72, 690, 100, 14}},
                                 .colorHex = QStringLiteral("#FFD60A")};
    await(model.workspace(project.id)->addDocumentHighlight(later, affidavit.id));
    // The highlight on page 1 came after the view loaded its store, so the open view does not see
    // it.
    EXPECT_TRUE(view->model().store().byPage().value(1).isEmpty());

    // Swap and close are the window's.
    QTest::mouseClick(view->swapButton(), Qt::LeftButton);
    EXPECT_EQ(harness.state->selectedDocument(), affidavit.id);
    EXPECT_EQ(harness.state->secondaryDocument(), order.id);
    ASSERT_TRUE(beside());
    EXPECT_EQ(beside()->model().document().id, order.id);
    // Closing clears the secondary document in state, and the beside view goes away with it.
    QTest::mouseClick(beside()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(harness.state->secondaryDocument());
    EXPECT_FALSE(beside());
}

// The open document's keys act wherever the focus is in the window, but the document beside, while
// the focus is in it, takes its own: both at once would be an ambiguous key, and Qt would run neither.
TEST_F(BesidePane, TheZoomKeysActOnTheDocumentBesideWhileTheFocusIsInIt) {
    // Qt routes shortcuts only to the active window, so the key clicks below need it activated
    // first.
    harness.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window.get()));
    harness.state->openBeside(affidavit.id, passage(affidavit.id, 0));
    SecondaryDocPane* view = beside();
    ASSERT_TRUE(view);
    settle(*view);
    ReaderPDFView* main = pane()->pdfKitView()->pdfView();
    ReaderPDFView* other = view->pdfKitView()->pdfView();
    // Zoom is compared only after both views have pages, so each zoom change has a document to act
    // on.
    ASSERT_TRUE(waitUntil([&] { return main->pageCount() > 0 && other->pageCount() > 0; }));
    const double mainZoom = main->zoom();
    const double otherZoom = other->zoom();

    // With focus inside the beside page, Ctrl+Plus must raise that view's zoom and leave the main
    // view's zoom unchanged.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(other->zoom(), otherZoom) << "the document beside, from its own page";
    EXPECT_EQ(main->zoom(), mainZoom);

    view->closeButton()->setFocus(); // beside the page, not in it: the open document's keys
    QTest::keyClick(view->closeButton(), Qt::Key_Plus, Qt::ControlModifier);
    // Focus on the close button is outside the beside page, so the main document's shortcut takes
    // the key.
    EXPECT_GT(main->zoom(), mainZoom);
}

TEST_F(BesidePane, ASecondViewOfTheOpenDocumentHasNoSwapAndAFailedDownloadSaysSo) {
    // Opening the selected document beside adds " — second view" to the title and hides swap,
    // since swapping would change nothing.
    harness.state->openBeside(order.id, passage(order.id, 0));
    SecondaryDocPane* view = beside();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->titleLabel()->fullText(), order.title + QStringLiteral(" — second view"));
    EXPECT_TRUE(view->swapButton()->isHidden());
    EXPECT_EQ(harness.state->selectedDocument(), order.id);

    // A different document with no anchor replaces the view; its download fails, the model reports
    // unavailable, and the notice shows its offline title.
    harness.state->openBeside(remote.id, std::nullopt);
    view = beside();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->model().document().id, remote.id) << "another beside document, a new view";
    ASSERT_TRUE(waitUntil([&] { return view->model().isLoaded(); }));
    EXPECT_TRUE(view->model().unavailable());
    EXPECT_TRUE(view->notice()->isVisible());
    EXPECT_EQ(view->notice()->title(), QStringLiteral("Not available offline"));
    saveScreenshot(*harness.window, QStringLiteral("beside-pane-unavailable"));
}

} // namespace
