/*
 * Drives the signed-in window with the demo account through a document's whole life. The first
 * test opens a document, which puts a copy in the offline folder, then adds a highlight and an ink
 * stroke. It checks both marks in the saved workspace file, in the first POST to /api/reader/sync,
 * and on the page after the document is opened again. The second test makes the server close every
 * GET of one document's file, so the pane reports Unavailable and shows its overlay; once the
 * fault is removed, Try Again brings it to Ready. The fixture's helpers select documents through
 * the shell state, wait for sync to go idle and pick sync pushes out of the recorded requests.
 */
#include "../pdf/PdfViewTestSupport.h"
#include "../shell/DemoWindowFixture.h"
#include "pdf/PDFKitView.h"
#include "reader/OfflineStateOverlay.h"
#include "reader/ReaderDetail.h"
#include "reader/ReaderPaneFactory.h"
#include "shell/ProjectsSidebar.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "widgets/FlatButton.h"
#include "workspace/WorkspaceController.h"

#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTest>

using namespace std::chrono_literals;
using namespace pdfviewtest;
using standin::FaultRule;
using Id = ReaderToolbarItem::Id;

namespace {

// The signed-in window against the stand-in's demo account, with the reading pane plugged in: what a
// person does after signing in with scripts/run, with the documents column's selection made directly.
class ReaderPaneDemo : public DemoWindowFixture {
protected:
    // Selecting the document in the shell state makes the reading-pane host show it; the cast
    // gives null if the hosted pane is not a ReaderDetail, and callers assert against that.
    ReaderDetail* open(const LibraryDocument& document) {
        harness->state->setSelectedDocument(document.id);
        return qobject_cast<ReaderDetail*>(harness->shell->readingPane()->pane());
    }

    // True only once the workspace has provisioned and its engine is idle, so later steps don't
    // overlap the first sync; waitUntil's result is returned for ASSERT.
    bool syncSettled(WorkspaceController& workspace) {
        return waitUntil([&] { return workspace.didProvision() && !workspace.engine()->isSyncing(); });
    }

    // Keeps only the sync pushes, in recorded order, so front() is the first push since the last
    // clearRequests.
    std::vector<standin::RecordedRequest> syncPushes() const {
        std::vector<standin::RecordedRequest> found;
        for (const auto& r : requests())
            if (r.method == QStringLiteral("POST") && r.path == QStringLiteral("/api/reader/sync"))
                found.push_back(r);
        return found;
    }
};

TEST_F(ReaderPaneDemo, ADemoDocumentIsReadMarkedUpSyncedAndShownAgain) {
    ReaderModel& model = signInAsDemo();
    const QUuid projectId = openDemoMatter();
    ASSERT_FALSE(projectId.isNull()) << "the demo matter and its documents arrive";
    const QList<LibraryDocument> documents = model.projects().first().documents;
    const LibraryDocument application = documents[0];
    ASSERT_TRUE(application.fileId);

    // Opened for the first time: downloaded into the offline folder, then shown.
    ReaderDetail* pane = open(application);
    ASSERT_TRUE(pane);
    // Waits for ink state, a loaded document and a rendered page 0, because the drag below finds
    // characters on the rendered page.
    ASSERT_TRUE(waitUntil([&] {
        ReaderPDFView* view = pane->pdfKitView()->pdfView();
        return pane->model().inkReady() && view->document() && view->isRendered(0);
    }));
    EXPECT_TRUE(pane->model().shareableFile()->toLocalFile().contains(QStringLiteral("/offline/case-file-")));
    std::shared_ptr<WorkspaceController> workspace = model.workspace(projectId);
    // Letting the first sync finish here keeps its push out of the pushes looked for later.
    ASSERT_TRUE(syncSettled(*workspace));

    // A highlight from the selection menu and a pen stroke.
    ReaderPDFView& view = *pane->pdfKitView()->pdfView();
    // Starts 2 points left of character 0 and ends 2 points right of character 12 on page 0, so
    // characters 0 through 12 are selected whole.
    drag(view.viewport(), characterInView(view, 0, 0) - QPointF(2, 0),
         characterInView(view, 0, 12) + QPointF(2, 0));
    // The manual clock is moved 120 ms before the selection menu is checked.
    harness->env.clock->advance(120ms);
    ASSERT_TRUE(view.selectionMenu());
    // Triggers each action titled Highlight; exactly one mark on page 0 is then required.
    for (QAction* action : view.selectionMenu()->actions())
        if (action->text() == QStringLiteral("Highlight"))
            action->trigger();
    ASSERT_EQ(pane->model().markup().store().byPage().value(0).size(), 1);
    const QUuid highlightId = pane->model().markup().store().byPage().value(0)[0].id;
    // With the pen on, the stroke goes to the ink layer, from page points (100,300) to (300,320)
    // converted into view coordinates, so it lands on page 0 whatever the zoom.
    pane->action(Id::Pen)->trigger();
    drag(pane->findChild<InkCaptureLayer*>("inkLayer"), view.convertFromPage(QPointF(100, 300), 0),
         view.convertFromPage(QPointF(300, 320), 0));
    ASSERT_TRUE(pane->model().canUndoInk());
    saveScreenshot(*harness->window, QStringLiteral("reader-in-shell-demo"));

    // In the workspace file...
    await(workspace->store()->persist());
    auto stored = await(FileWorkspacePersistence(*model.snapshotPath(projectId)).load());
    // Checked on two levels: the load finished, and it found a snapshot.
    ASSERT_TRUE(stored && stored->has_value());
    const QList<WorkspaceObject>& objects = (*stored)->objects;
    EXPECT_TRUE(
        std::any_of(objects.begin(), objects.end(), [&](const auto& o) { return o.id == highlightId; }));
    EXPECT_TRUE(std::any_of(objects.begin(), objects.end(),
                            [](const auto& o) { return o.kind == WorkspaceObjectKind::ink; }));

    // ...and on the sync wire at the next load of a document of the project.
    server().clearRequests();
    ReaderDetail* other = open(documents[1]);
    ASSERT_TRUE(other);
    // Waits for a push and an idle engine, so the empty outbox below reflects a finished push.
    ASSERT_TRUE(waitUntil([&] { return !syncPushes().empty() && !workspace->engine()->isSyncing(); }));
    const QString pushed = QString::fromUtf8(syncPushes().front().body);
    // Compared without braces and ignoring case, so the check does not depend on how the body
    // spells the UUID.
    EXPECT_TRUE(pushed.contains(highlightId.toString(QUuid::WithoutBraces), Qt::CaseInsensitive));
    EXPECT_TRUE(pushed.contains(QStringLiteral("ink")));
    EXPECT_TRUE(workspace->store()->outbox().isEmpty());

    // Reopened: both are on the page again.
    ReaderDetail* again = open(application);
    ASSERT_TRUE(again);
    ASSERT_TRUE(waitUntil([&] { return again->model().inkReady(); }));
    EXPECT_EQ(again->model().markup().store().byPage().value(0).value(0).id, highlightId);
    EXPECT_TRUE(again->model().markup().store().inkByPage().contains(0));
}

TEST_F(ReaderPaneDemo, WhenTheFileRouteFailsTheDocumentIsNotAvailableOfflineUntilTryAgain) {
    ReaderModel& model = signInAsDemo();
    // Shows the shell at 1300×800 with the default account and plugs in the pane factory itself.
    ReaderShell& shell = harness->show(ShellWindowHarness::defaultAccount(), std::nullopt, {1300, 800});
    shell.setReadingPaneFactory(ReaderPaneFactory::make(*harness->state, harness->env.settings));
    ASSERT_TRUE(waitUntil([&] { return model.projects().size() == 1; }));
    harness->state->setSelectedProject(model.projects().first().id);
    ASSERT_TRUE(waitUntil([&] { return model.projects().first().documents.size() >= 3; }));
    const LibraryDocument fir = model.projects().first().documents[1];
    ASSERT_TRUE(fir.url && fir.fileId);
    // The library copies documents for offline use in the background; keep this one away from it.
    const int down = server().faults().add(FaultRule::closeConnection("GET", fir.url->path()).persistent());
    // Removes any offline copy named by this fileId, so an earlier download can't make the
    // document available.
    QFile::remove(harness->env.documentsFile(QStringLiteral("offline/case-file-%1.pdf").arg(*fir.fileId)));

    ReaderDetail* pane = open(fir);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(waitUntil([&] { return pane->model().offlineState() == ReaderOfflineState::Unavailable; }));
    EXPECT_TRUE(pane->findChild<OfflineStateOverlay*>("offlineOverlay")->isVisible());
    saveScreenshot(*harness->window, QStringLiteral("reader-in-shell-unavailable"));

    // The fault goes before the click so the retried download succeeds; the overlay is checked
    // hidden only after Ready and a loaded document.
    server().faults().remove(down);
    QTest::mouseClick(pane->findChild<OfflineStateOverlay*>("offlineOverlay")->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pane->model().offlineState() == ReaderOfflineState::Ready; }));
    ASSERT_TRUE(waitUntil([&] { return pane->pdfKitView()->pdfView()->document() != nullptr; }));
    EXPECT_FALSE(pane->findChild<OfflineStateOverlay*>("offlineOverlay")->isVisible());
}

} // namespace
