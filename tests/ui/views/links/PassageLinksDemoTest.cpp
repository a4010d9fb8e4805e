/*
 * Drives the signed-in demo window from start to finish. The single test signs into the demo
 * account and opens the demo matter's first two documents. It applies every passage action through
 * the selection context menu, removes a highlight, and links a labelled passage across the two
 * documents. It then bookmarks a page, reaches it again through a pending navigation, syncs, and
 * searches the recorded sync requests. The fixture's helpers wrap the reading pane: `shown` waits
 * for a rendered document, `select` and `choose` act on page 1's lines, and `syncLog` gathers what
 * was pushed. Each helper re-reads `pane()` rather than holding it.
 */
#include "../pdf/PdfViewTestSupport.h"
#include "../shell/DemoWindowFixture.h"
#include "common/PendingNav.h"
#include "links/FlowChips.h"
#include "links/LinkHereBar.h"
#include "pdf/PDFKitView.h"
#include "reader/ReaderDetail.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace std::chrono_literals;
using namespace pdfviewtest;

namespace {

// The signed-in window against the stand-in's demo account: a person marks up a demo document with
// every passage action, links a passage to one in another document, bookmarks a page and jumps back
// to it; everything reaches the stand-in's sync log.
class PassageLinksDemo : public DemoWindowFixture {
protected:
    // `qobject_cast` yields null when the reading pane holds something other than a
    // `ReaderDetail`, so callers must check it, as `shown` does.
    ReaderDetail* pane() const { return qobject_cast<ReaderDetail*>(harness->shell->readingPane()->pane()); }

    bool shown(const LibraryDocument& document) {
        // Polls until the pane holds this document id, its ink is ready and page index 0 is
        // rendered; the helpers that follow read page 1's text and character positions, which need
        // that.
        return waitUntil([&] {
            ReaderDetail* p = pane();
            if (!p || p->model().document().id != document.id)
                return false;
            ReaderPDFView* view = p->pdfKitView()->pdfView();
            return p->model().inkReady() && view->document() && view->isRendered(0);
        });
    }

    // Selects the first characters of a line of page 1 and chooses an entry of the selection menu.
    void choose(int line, const QString& entry) {
        ReaderPDFView& view = *pane()->pdfKitView()->pdfView();
        select(line);
        // The menu is asked for at the line's first character, which lies inside the ten-character
        // selection that `select` just made.
        const QPoint at = characterInView(view, 0, lineStart(view, line)).toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        // A failed `ASSERT` inside this void helper returns only from the helper; the entry name
        // in the message tells which step failed.
        ASSERT_TRUE(view.selectionMenu()) << entry.toStdString();
        bool found = false;
        for (QAction* action : view.selectionMenu()->actions())
            if (action->text() == entry) {
                found = true;
                action->trigger();
                break;
            }
        ASSERT_TRUE(found) << entry.toStdString();
    }

    void select(int line) {
        ReaderPDFView& view = *pane()->pdfKitView()->pdfView();
        const int start = lineStart(view, line);
        // Selects characters start through start+10 of page index 0, enough for every menu entry
        // to act on.
        view.setSelection(TextSelection{{0, start}, {0, start + 10}});
        // Waits until the view has applied the selection, so the context menu and the link-here
        // button see it.
        ASSERT_TRUE(waitUntil([&] { return !view.selectionPending(); }));
    }

    // The index of the first character of a line of page 1.
    static int lineStart(ReaderPDFView& view, int line) {
        // The whole text of page index 0, from character 0 to its character count.
        const QString text = view.document()->textRun(0, 0, view.document()->characterCount(0)).text;
        int at = 0;
        for (int i = 0; i < line; ++i)
            at = int(text.indexOf(QLatin1Char('\n'), at)) + 1;
        return at;
    }

    QString syncLog() const {
        QString pushed;
        // Only POSTs to the reader sync endpoint count; their bodies are joined in request order,
        // so later checks are substring searches over every push.
        for (const auto& r : requests())
            if (r.method == QStringLiteral("POST") && r.path == QStringLiteral("/api/reader/sync"))
                pushed += QString::fromUtf8(r.body);
        return pushed;
    }
    // Ids are searched without braces and, below, case-insensitively.
    static QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }
};

TEST_F(PassageLinksDemo, EveryPassageActionAndALinkedPairReachTheSyncLog) {
    ReaderModel& model = signInAsDemo();
    const QUuid projectId = openDemoMatter();
    ASSERT_FALSE(projectId.isNull()) << "the demo matter and its documents arrive";
    const QList<LibraryDocument> documents = model.projects().first().documents;
    // Requires the demo matter's first project to hold at least two documents.
    const LibraryDocument first = documents[0], second = documents[1];
    harness->state->setSelectedDocument(first.id);
    ASSERT_TRUE(shown(first));
    std::shared_ptr<WorkspaceController> workspace = model.workspace(projectId);
    // Waits for provisioning and an idle engine so that `cardsBefore` counts a settled set of
    // cards.
    ASSERT_TRUE(waitUntil([&] { return workspace->didProvision() && !workspace->engine()->isSyncing(); }));
    const qsizetype cardsBefore = workspace->cards().size();

    choose(2, QStringLiteral("Highlight"));
    choose(3, QStringLiteral("Comment"));
    choose(4, QStringLiteral("Excerpt"));
    // Three actions but two new cards: the comment and the excerpt add cards, while the highlight
    // is checked on the markup store instead.
    ASSERT_TRUE(waitUntil([&] { return workspace->cards().size() == cardsBefore + 2; }));
    EXPECT_TRUE(harness->state->bindings()->showNotes());
    // `value(0)` gives an empty list when page 0 has no markup, so the count is then 0.
    const qsizetype highlightsOnPage = pane()->model().markup().store().byPage().value(0).size();
    choose(2, QStringLiteral("Remove Highlight"));
    EXPECT_EQ(pane()->model().markup().store().byPage().value(0).size(), highlightsOnPage - 1);

    // Link a passage of the first document to one in the second.
    choose(5, QStringLiteral("Link"));
    ASSERT_TRUE(pane()->linkTargetSheet() && pane()->linkTargetSheet()->isVisible());
    // `indexOf` gives -1 when the sheet does not offer the second document, which the next
    // assertion catches.
    const int secondIndex = int(pane()->linkTargetSheet()->otherDocuments().indexOf(second));
    ASSERT_GE(secondIndex, 0);
    pane()->linkTargetSheet()->chooseOtherDocument(secondIndex);
    pane()->linkTargetSheet()->chooseTextIn();
    ASSERT_TRUE(shown(second));
    ASSERT_TRUE(pane()->findChild<LinkHereBar*>("linkHereBar")->isVisible());
    saveScreenshot(*harness->window, QStringLiteral("link-here-in-shell-demo"));
    // This selection is made in the second document and becomes the link's target passage.
    select(2);
    pane()->findChild<LinkHereBar*>("linkHereBar")->linkHereButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pane()->linkLabelSheet() && pane()->linkLabelSheet()->isVisible(); }));
    // Index 1 is the chip the later check expects, its text "Distinguishes".
    pane()->linkLabelSheet()->chips()->chips().at(1)->click(); // "Distinguishes"
    pane()->linkLabelSheet()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        return workspace->crossRefs().size() == 1 &&
               workspace->crossRefs().first().text == QStringLiteral("Distinguishes");
    }));
    const WorkspaceObject crossRef = workspace->crossRefs().first();
    // Anchor 0 is the passage where the link began, and anchor 1 is the one chosen in the second
    // document.
    EXPECT_EQ(crossRef.anchors[0].documentId, first.id);
    EXPECT_EQ(crossRef.anchors[1].documentId, second.id);

    // Bookmark page 2 of the second document under a name.
    pane()->model().setCurrentPage(1);
    pane()->action(ReaderToolbarItem::Id::Bookmark)->trigger();
    ASSERT_TRUE(pane()->bookmarkPrompt());
    pane()->bookmarkPrompt()->field()->setText(QStringLiteral("Annexure 2"));
    pane()->bookmarkPrompt()->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !workspace->bookmarks(second.id).isEmpty(); }));
    const WorkspaceObject bookmark = workspace->bookmarks(second.id).first();

    // Back to the first document, then to the bookmark as the documents column opens it.
    harness->state->setSelectedDocument(first.id);
    ASSERT_TRUE(shown(first));
    // The pending navigation is set before the second document is selected, so the pane that opens
    // for it can find it.
    harness->state->setPendingNav(PendingNav::make(second.id, bookmark.anchors.first()));
    harness->state->setSelectedDocument(second.id);
    ASSERT_TRUE(shown(second));
    harness->env.clock->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return pane()->model().navTarget().has_value(); }));
    // Matches the page index that was bookmarked above.
    EXPECT_EQ(pane()->model().navTarget()->pageIndex, 1);

    // Everything is on the sync wire after the next sync.
    ASSERT_TRUE(waitUntil([&] { return !workspace->engine()->isSyncing(); }));
    // Waiting for idle first means this sync starts a fresh round; the wait after it requires an
    // empty outbox, so every local change has been pushed.
    await(workspace->sync());
    ASSERT_TRUE(waitUntil(
        [&] { return !workspace->engine()->isSyncing() && workspace->store()->outbox().isEmpty(); }));
    const QString log = syncLog();
    // Covers every card, including those present before the test, so the log must carry them all.
    for (const WorkspaceObject& card : workspace->cards())
        EXPECT_TRUE(log.contains(idText(card.id), Qt::CaseInsensitive))
            << "every card, the new comment and excerpt too";
    EXPECT_TRUE(log.contains(idText(crossRef.id), Qt::CaseInsensitive));
    EXPECT_TRUE(log.contains(idText(bookmark.id), Qt::CaseInsensitive));
    EXPECT_TRUE(log.contains(QStringLiteral("Distinguishes")));
    EXPECT_TRUE(log.contains(QStringLiteral("Annexure 2")));
}

} // namespace
