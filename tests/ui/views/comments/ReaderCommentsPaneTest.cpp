/*
 * Tests the reading pane's comment badges and its editor sheet. The fixture shows a
 * ReaderPaneFixture pane over a workspace holding one comment and one cross-reference on page 0.
 * paneWithBadges must run first: it loads the workspace, adds both objects and reroutes
 * ReaderComments::navigateRequested into `navigated`. It then waits until the CommentBadgeLayer,
 * found by object name, lists one bubble and two markers. The tests click badges, open marker
 * menus and edit in the sheet, then check the notes panel focus, the recorded navigation and the
 * saved text.
 */
#include "../reader/ReaderPaneFixture.h"
#include "Screenshots.h"
#include "comments/CommentBadgeLayer.h"
#include "comments/CommentEditor.h"
#include "comments/CommentSheet.h"
#include "comments/ReaderComments.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A shown reading pane whose judgment carries a comment and a cross-reference on its first page.
class ReaderCommentsPane : public ::testing::Test, public ReaderPaneFixture {
protected:
    WorkspaceObject comment;
    WorkspaceObject crossRef;
    // Every anchor navigateRequested asked for, in order, instead of the pane moving.
    QList<WorkspaceAnchor> navigated;

    // A line of the fixture's first page, as a passage (lines stand 22 points apart from y 720).
    WorkspaceAnchor line(int index, const QString& quote) const {
        return WorkspaceAnchor{.documentId = document.id,
                               .pageIndex = 0,
                               .quads = {WorkspaceAnchor::quad({72, 718.0 - 22 * index, 330, 14})},
                               .quoteExact = quote};
    }

    std::unique_ptr<ReaderDetail> paneWithBadges(QSize size = {1100, 700}) {
        await(workspace->load());
        comment = await(workspace->addComment(
            QStringLiteral("Notice served a day late"),
            {line(3, QStringLiteral("2. The question is whether the notice under Section 41A was served."))},
            CanvasRect{28, 96, 240, 130}));
        crossRef =
            await(workspace->addCrossRef(line(4, QStringLiteral("3. The prosecution relies")),
                                         line(6, QStringLiteral("5. The application is accordingly"))));
        auto pane = shownPane(size);
        // The passages asked for are recorded instead of shown, so that the page stays where it is.
        QObject::disconnect(&pane->comments(), &ReaderComments::navigateRequested, &pane->model(), nullptr);
        QObject::connect(&pane->comments(), &ReaderComments::navigateRequested,
                         [this](const WorkspaceAnchor& anchor) { navigated.append(anchor); });
        // One bubble for the comment and one marker for each end of the cross-reference. A failed
        // wait is reported, but the pane is still returned.
        EXPECT_TRUE(waitUntil([&] {
            return badgesOf(*pane)->bubbles().size() == 1 && badgesOf(*pane)->markers().size() == 2;
        }));
        return pane;
    }

    static CommentBadgeLayer* badgesOf(const ReaderDetail& pane) {
        return pane.findChild<CommentBadgeLayer*>("commentBadges");
    }
};

TEST_F(ReaderCommentsPane, BadgesStandBesideTheirPassagesAndAnswerClicks) {
    auto pane = paneWithBadges();
    CommentBadgeLayer* layer = badgesOf(*pane);
    const CommentBubble bubble = layer->bubbles().first();
    EXPECT_EQ(bubble.commentId, comment.id);
    EXPECT_EQ(bubble.number, 1);
    EXPECT_GT(bubble.point.y(), 0);
    // The centre lies 14 points to the right of the bubble's point, at the same height.
    EXPECT_EQ(CommentBadgeLayer::centre(bubble), bubble.point + QPointF(14, 0));
    for (const CrossRefMarker& marker : layer->markers()) {
        // Both ends of the only link carry its number, 1, and the cross-reference colour.
        EXPECT_EQ(marker.number, 1);
        EXPECT_EQ(layer->markerColor(marker), CommentBadgeLayer::crossRefColor());
    }
    saveScreenshot(*pane, QStringLiteral("reader-pane-comment-badges"));

    // A click beside the badges reaches the page, not the layer.
    EXPECT_FALSE(layer->mask().contains(QPoint(5, 5)));

    // The marker at the first end leads to the second.
    CrossRefMarker first;
    // The marker at the link's first end, anchor 0.
    for (const CrossRefMarker& marker : layer->markers())
        if (marker.anchorIndex == 0)
            first = marker;
    QTest::mouseClick(layer, Qt::LeftButton, {}, CommentBadgeLayer::centre(first).toPoint());
    ASSERT_EQ(navigated.size(), 1);
    // Clicking one end navigates to the other end's anchor.
    EXPECT_EQ(navigated.first(), crossRef.anchors.at(1));

    // Its menu: name the link, open it beside, delete it.
    std::unique_ptr<QMenu> menu(layer->markerMenu(first));
    QStringList items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            items << action->text();
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("Name This Link…"), QStringLiteral("Open Linked Side by Side"),
                           QStringLiteral("Delete Link")}));
    // Its heading names the link the items act on.
    ASSERT_FALSE(menu->actions().isEmpty());
    // The heading is a separator that carries text ahead of the items.
    EXPECT_TRUE(menu->actions().first()->isSeparator());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Link 1 (unnamed)"));
    CrossRefMarker named = first;
    named.label = QStringLiteral("Distinguishes & explains");
    std::unique_ptr<QMenu> namedMenu(layer->markerMenu(named));
    EXPECT_EQ(namedMenu->actions().first()->text(),
              QStringLiteral("Link 1: \u201CDistinguishes && explains\u201D"))
        << "a name from data is no mnemonic";
    // Popped up only so the screenshot shows it, then hidden.
    menu->popup(pane->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    saveScreenshot(*menu, QStringLiteral("reader-pane-marker-menu"));
    menu->hide();

    // The bubble reveals its card in the notes panel.
    QTest::mouseClick(layer, Qt::LeftButton, {}, CommentBadgeLayer::centre(bubble).toPoint());
    // At full width the bubble opens the notes panel and focuses the card; no sheet appears.
    EXPECT_TRUE(bindings.showNotes());
    EXPECT_EQ(pane->comments().focusCardId(), comment.id);
    EXPECT_FALSE(pane->commentSheet());
}

TEST_F(ReaderCommentsPane, InCompactWidthTheBubbleOpensTheEditorSheet) {
    // At 600 wide the pane is compact, so the bubble opens the editor sheet instead.
    auto pane = paneWithBadges({600, 700});
    const CommentBubble bubble = badgesOf(*pane)->bubbles().first();
    QTest::mouseClick(badgesOf(*pane), Qt::LeftButton, {}, CommentBadgeLayer::centre(bubble).toPoint());
    ASSERT_TRUE(pane->commentSheet());
    EXPECT_EQ(pane->commentSheet()->commentId(), comment.id);
    std::unique_ptr<QMenu> menu(badgesOf(*pane)->markerMenu(badgesOf(*pane)->markers().first()));
    // In compact width the marker menu leaves out side-by-side opening.
    for (QAction* action : menu->actions())
        EXPECT_NE(action->text(), QStringLiteral("Open Linked Side by Side"));
}

TEST_F(ReaderCommentsPane, TheEditorSheetOpensForACardAndSavesWhatWasTypedWhenClosed) {
    auto pane = paneWithBadges();
    pane->editComment(comment.id);
    QPointer<CommentSheet> sheet = pane->commentSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    // The sheet's quote band shows the comment's first anchor quote.
    EXPECT_EQ(sheet->editor()->quoteBand()->text(), comment.anchors.first().quoteExact);
    QTest::keyClicks(sheet->editor()->textEdit(), QStringLiteral(" (Annexure P-4)"));
    sheet->reject(); // dismissed before the pause ends
    // The pane stops editing as soon as the sheet is rejected, while the typed text is still saved
    // afterwards.
    EXPECT_FALSE(pane->comments().editingComment());
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = workspace->store()->object(comment.id);
        return stored && stored->text == QStringLiteral("Notice served a day late (Annexure P-4)");
    }));
    EXPECT_FALSE(pane->commentSheet());
    // The sheet is deleted later; running the deferred deletes clears the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);

    // Unknown cards open nothing.
    pane->editComment(QUuid::createUuid());
    EXPECT_FALSE(pane->commentSheet());
}

} // namespace
