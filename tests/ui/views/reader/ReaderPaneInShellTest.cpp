/*
 * Builds a ReaderModel from one project holding a two-page order written to disk and an affidavit
 * with no file, and drives the reading pane through the shell state. The tests check that the
 * pane's model gets the shell's workspace, documents, case number and bindings object, and that
 * toolbar triggers change shell state. They check that switching documents keeps one ReaderDetail
 * and its notes panel, clears the search and the bookmark prompt, and ignores late loads. The last
 * test checks that requests from a model no longer shown reach nothing, while the shown model's
 * requests reach the shell once each.
 */
#include "../pdf/PdfViewTestSupport.h"
#include "../shell/ShellViewTestSupport.h"
#include "common/PendingNav.h"
#include "notes/NotesCanvasView.h"
#include "pdf/FindBar.h"
#include "pdf/PDFKitView.h"
#include "reader/ReaderDetail.h"
#include "reader/ReaderPaneFactory.h"
#include "widgets/ElidingLabel.h"
#include "workspace/AnnotationMapping.h"
#include "workspace/WorkspaceController.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QThreadPool>

using Id = ReaderToolbarItem::Id;

namespace {

// The reading pane as the signed-in window builds it: from the shell's state and the library.
class ReaderPaneInShell : public ::testing::Test {
protected:
    // order.pdf is written before the model is built so the first document resolves to a file on
    // disk; "MHHC01" is the case number the first test expects in the pane's inputs.
    ReaderPaneInShell() {
        harness.env.writeFile(QStringLiteral("imports/order.pdf"),
                              pdffixture::makePdf(pdfviewtest::twoPages()));
        LibraryDocument order =
            makeDocument(QStringLiteral("Order of 5 February"),
                         QUrl::fromLocalFile(harness.env.documentsFile(QStringLiteral("imports/order.pdf"))));
        LibraryDocument other = makeDocument(QStringLiteral("Affidavit"));
        project = makeProject(QStringLiteral("Sharma bail matter"), {order, other}, false,
                              QStringLiteral("MHHC01"));
        harness.model =
            std::make_unique<ReaderModel>(harness.env.environment(), QList<LibraryProject>{project});
    }

    // The document is selected last, after the project and any pending navigation; the tests then
    // expect that navigation as the model's pendingAnchor.
    ReaderDetail* open(const LibraryDocument& document, std::optional<PendingNav> nav = std::nullopt) {
        harness.state->setSelectedProject(project.id);
        if (nav)
            harness.state->setPendingNav(nav);
        harness.state->setSelectedDocument(document.id);
        return qobject_cast<ReaderDetail*>(harness.shell->readingPane()->pane());
    }

    ShellWindowHarness harness;
    LibraryProject project;
};

TEST_F(ReaderPaneInShell, TheShellsDocumentStateAndRequestsReachThePane) {
    ReaderShell& shell = harness.show();
    shell.setReadingPaneFactory(ReaderPaneFactory::make(*harness.state, harness.env.settings));
    // Set on the shell's bindings before opening, so the checks below show that the model reads
    // that same object.
    harness.state->bindings()->setShowNotes(true);

    ReaderDetail* pane = open(project.documents[0]);
    ASSERT_TRUE(pane);
    ReaderDetailModel& model = pane->model();
    EXPECT_EQ(model.inputs().workspace, harness.model->workspace(project.id));
    // Both documents of the project reach the inputs, and with no navigation given pendingAnchor
    // stays empty.
    EXPECT_EQ(model.inputs().documents.size(), 2);
    EXPECT_EQ(model.inputs().caseCNR, QStringLiteral("MHHC01"));
    EXPECT_FALSE(model.inputs().pendingAnchor);
    EXPECT_EQ(&model.bindings(), harness.state->bindings()) << "the shell's own values, not a copy";
    EXPECT_TRUE(model.bindings().showNotes());
    ASSERT_TRUE(waitUntil([&] { return model.inkReady() && pane->pdfKitView()->pdfView()->document(); }));

    // Each trigger changes state the shell holds: Notepad turns showNotes off, Brief turns
    // showBrief on and Research turns research mode on, which is turned off again so it does not
    // carry into what follows.
    model.trigger(Id::Notepad);
    EXPECT_FALSE(harness.state->bindings()->showNotes());
    model.trigger(Id::Brief);
    EXPECT_TRUE(harness.state->bindings()->showBrief());
    model.trigger(Id::Research);
    EXPECT_TRUE(harness.state->researchMode());
    harness.state->setResearchMode(false);

    // Opening the other document at a passage gives the pane a model of its own; the notes setting
    // stays the shell's.
    harness.state->bindings()->setShowNotes(true);
    // A passage on page index 1 of the affidavit, one quad at (72, 690) sized 100×14.
    const WorkspaceAnchor passage{
        .documentId = project.documents[1].id, .pageIndex = 1, .quads = {quadList(Quad{72, 690, 100, 14})}};
    ReaderDetail* next = open(project.documents[1], PendingNav::make(project.documents[1].id, passage));
    ASSERT_TRUE(next);
    EXPECT_EQ(next, pane) << "the pane stays and shows the other document";
    EXPECT_EQ(next->model().document().id, project.documents[1].id);
    EXPECT_EQ(next->model().inputs().pendingAnchor, passage);
    EXPECT_EQ(&next->model().bindings(), harness.state->bindings());
    EXPECT_TRUE(next->model().bindings().showNotes());
    ASSERT_TRUE(waitUntil([&] { return next->model().inkReady(); }));
    // navTarget is read only after the manual clock moves 450 ms past ink being ready.
    harness.env.clock->advance(std::chrono::milliseconds(450));
    ASSERT_TRUE(next->model().navTarget());
    EXPECT_EQ(next->model().navTarget()->pageIndex, 1);
}

// Each switch used to build the whole pane again (the page, the toolbar, the notes panel): tens of
// milliseconds of a held window per click. The pane stays and takes the document; whatever the old
// one still had on its way (its file's load, its workspace's) is dropped.
TEST_F(ReaderPaneInShell, SwitchingDocumentsKeepsThePaneAndDropsWhatTheOldDocumentHadOnItsWay) {
    // Three copies of the first page make a three-page file, so pageCount tells which load won: 3
    // for the charge sheet, 2 for the order.
    harness.env.writeFile(QStringLiteral("imports/charge.pdf"),
                          pdffixture::makePdf(QList<pdffixture::Page>(3, pdfviewtest::twoPages().first())));
    LibraryDocument charge =
        makeDocument(QStringLiteral("Charge sheet"),
                     QUrl::fromLocalFile(harness.env.documentsFile(QStringLiteral("imports/charge.pdf"))));
    project.documents.append(charge);
    // Rebuilt because the project gained a document after the constructor built the first model.
    harness.model = std::make_unique<ReaderModel>(harness.env.environment(), QList<LibraryProject>{project});
    ReaderShell& shell = harness.show();
    shell.setReadingPaneFactory(ReaderPaneFactory::make(*harness.state, harness.env.settings));
    harness.state->bindings()->setShowNotes(true);
    const LibraryDocument& order = project.documents[0];

    ReaderDetail* pane = open(order);
    ASSERT_TRUE(pane);
    // A QPointer lets the test tell later whether the panel is the same object, and turns null if
    // it was deleted.
    QPointer<NotesCanvasView> notes = pane->findChild<NotesCanvasView*>();
    ASSERT_TRUE(notes);
    ReaderPDFView* page = pane->pdfKitView()->pdfView();
    ASSERT_TRUE(waitUntil([&] { return page->pageCount() == 2 && pane->model().inkReady(); }));
    // A search with text and an open bookmark prompt, so the switches below can be shown to clear
    // both.
    pane->pdfKitView()->openFind();
    pane->pdfKitView()->findBar()->field()->setText(QStringLiteral("Hello"));
    pane->model().setShowBookmarkPrompt(true);
    QPointer<BookmarkPrompt> prompt = pane->bookmarkPrompt();
    ASSERT_TRUE(prompt);

    // Back and forth without waiting: each load and workspace read still under way when the next
    // document comes.
    const LibraryDocument& affidavit = project.documents[1];
    // Four switches with no waiting, ending on the charge sheet; each must return the same pane
    // with the new document's id and title at once.
    for (const LibraryDocument* document :
         std::initializer_list<const LibraryDocument*>{&charge, &order, &affidavit, &charge}) {
        EXPECT_EQ(open(*document), pane) << document->title.toStdString();
        EXPECT_EQ(pane->model().document().id, document->id);
        EXPECT_EQ(pane->titleLabel()->fullText(), document->title);
    }
    EXPECT_FALSE(pane->pdfKitView()->findBar()->isVisible()) << "the old document's search went with it";
    EXPECT_TRUE(pane->pdfKitView()->findBar()->field()->text().isEmpty());
    EXPECT_FALSE(pane->bookmarkPrompt()) << "the old document's prompt closed";
    ASSERT_TRUE(prompt);
    EXPECT_FALSE(prompt->isVisible());
    // The hidden prompt is left for deferred deletion; flushing DeferredDelete events is what
    // makes the QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(prompt) << "and goes";
    ASSERT_TRUE(waitUntil([&] { return page->pageCount() == 3 && pane->model().inkReady(); }));
    // Five rounds of draining the global thread pool and processing events give any load still
    // under way for an earlier document time to post its result, which must then be ignored, so
    // pageCount stays 3.
    for (int i = 0; i < 5; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(page->pageCount(), 3) << "a late load of an earlier document is dropped";
    EXPECT_EQ(pane->model().document().id, charge.id);
    EXPECT_EQ(notes, pane->findChild<NotesCanvasView*>()) << "the notes panel stays";
    EXPECT_EQ(notes->model().documentId(), charge.id);

    // A card's source in another document, opened from the notes panel: the switch comes from a call
    // of the old document's own comments, which must outlive it.
    const WorkspaceAnchor passage{.documentId = order.id, .pageIndex = 1};
    // A comment card anchored on page 1 of the order, awaited so the notes model can open its
    // source.
    const WorkspaceObject card =
        await(harness.model->workspace(project.id)
                  ->addComment(QStringLiteral("See the order"), {passage}, CanvasRect{28, 96, 210, 96}));
    // Called on the notes model while the charge sheet is shown; it selects the order from inside
    // the old document's comment call, and the same pane must take it.
    notes->model().openSource(card, 0);
    EXPECT_EQ(harness.state->selectedDocument(), order.id);
    EXPECT_EQ(shell.readingPane()->pane(), pane);
    EXPECT_EQ(pane->model().document().id, order.id);
    ASSERT_TRUE(waitUntil([&] { return page->pageCount() == 2 && pane->model().inkReady(); }));
    // As before, navTarget is checked after 450 ms on the manual clock, and must point at page
    // index 1.
    harness.env.clock->advance(std::chrono::milliseconds(450));
    ASSERT_TRUE(pane->model().navTarget());
    EXPECT_EQ(pane->model().navTarget()->pageIndex, 1);
    saveScreenshot(*harness.window, QStringLiteral("reader-pane-kept-across-documents"));
}

// The pane passes on the requests of the document it shows, connected once when it was built: after
// each switch the shown model's requests reach the window once, and a model it no longer shows (still
// waiting to go) reaches nothing.
TEST_F(ReaderPaneInShell, AfterASwitchOnlyTheShownDocumentsRequestsReachTheWindowEachOnce) {
    ReaderShell& shell = harness.show();
    shell.setReadingPaneFactory(ReaderPaneFactory::make(*harness.state, harness.env.settings));
    const LibraryDocument& order = project.documents[0];
    const LibraryDocument& affidavit = project.documents[1];
    // A cross-reference from page 1 of the order to the affidavit gives openLinkedSideBySide a
    // target in the other document.
    const WorkspaceObject ref =
        await(harness.model->workspace(project.id)
                  ->addCrossRef(WorkspaceAnchor{.documentId = order.id, .pageIndex = 1},
                                WorkspaceAnchor{.documentId = affidavit.id}));
    ReaderShellState& state = *harness.state;
    // Spies made before any opening; navs is cleared after the switch so only later requests
    // count.
    QSignalSpy navs(&state, &ReaderShellState::pendingNavChanged);
    QSignalSpy besideNavs(&state, &ReaderShellState::secondaryNavChanged);

    ReaderDetail* pane = open(order);
    ASSERT_TRUE(pane);
    // The old model must outlive the switch so its requests can still be made below and shown to
    // reach nothing.
    QPointer<ReaderDetailModel> first = &pane->model();
    ASSERT_EQ(open(affidavit), pane);
    ASSERT_TRUE(first) << "the model it showed goes later";
    navs.clear();
    QSignalSpy selections(&state, &ReaderShellState::selectedDocumentChanged);

    // Five kinds of request from the model no longer shown: research, acts, navigation to an
    // unknown document, a side-by-side link and a text pick; after events are processed none has
    // changed shell state or emitted a signal.
    first->trigger(Id::Research);
    first->trigger(Id::Acts);
    first->navigateToAnchor(WorkspaceAnchor{.documentId = QUuid::createUuid(), .pageIndex = 2});
    first->comments().openLinkedSideBySide(ref.id, 0);
    first->links().pickTextInDocument(LibraryDocument{.id = QUuid::createUuid()});
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.researchMode());
    EXPECT_FALSE(state.actsMode());
    EXPECT_EQ(navs.count(), 0);
    EXPECT_FALSE(state.secondaryDocument());
    EXPECT_EQ(selections.count(), 0);

    // The shown model's Research trigger does reach the shell, and is turned off again.
    ReaderDetailModel& second = pane->model();
    second.trigger(Id::Research);
    EXPECT_TRUE(state.researchMode());
    state.setResearchMode(false);
    // A passage of the other document: the pane switches to it again.
    second.navigateToAnchor(WorkspaceAnchor{.documentId = order.id, .pageIndex = 1});
    // One request gives exactly one pendingNavChanged and selects the order; the pane stays but
    // takes a new model, so second is no longer the one shown.
    EXPECT_EQ(navs.count(), 1) << "one request, one fresh navigation";
    EXPECT_EQ(state.selectedDocument(), order.id);
    ASSERT_EQ(shell.readingPane()->pane(), pane);
    ASSERT_NE(&pane->model(), &second);

    // The newly shown model's side-by-side request opens the cross-reference's affidavit as the
    // secondary document, with exactly one signal.
    pane->model().comments().openLinkedSideBySide(ref.id, 0);
    EXPECT_EQ(besideNavs.count(), 1);
    EXPECT_EQ(state.secondaryDocument(), affidavit.id);
}

} // namespace
