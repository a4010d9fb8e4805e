/*
 * Tests the linking flow in the reader pane: the banner shown while a link waits for its target,
 * the drawing mode chip, the alert when Link here has no selection, the link target and label
 * sheets, the bookmark prompt and the selection menu. The fixture supplies the document, its
 * workspace, the bindings and a shown pane. Tests set linking state through the bindings or the
 * pane's model and check the widgets that follow it. Selections, sheets and stored links can
 * settle later, so those steps wait with waitUntil, and grabWith paints dialogs and menus over the
 * pane for screenshots.
 */
#include "../reader/ReaderPaneFixture.h"
#include "Screenshots.h"
#include "links/LinkHereBar.h"
#include "links/ModeChip.h"
#include "links/VersionBadge.h"
#include "workspace/AnnotationMapping.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

class LinkPane : public ::testing::Test, public ReaderPaneFixture {
protected:
    // A quote on page 0 that is set as the pending link anchor, the state in which the pane shows
    // its Link here banner.
    const WorkspaceAnchor waiting{.documentId = document.id,
                                  .pageIndex = 0,
                                  .quads = {quadList(Quad{72, 676, 300, 12})},
                                  .quoteExact = QStringLiteral("the notice")};

    // The pane with the given dialog or menu drawn over it where it stands.
    static QImage grabWith(QWidget& pane, QWidget* over) {
        QImage image = pane.grab().toImage();
        if (over) {
            QPainter painter(&image);
            const QPixmap shot = over->grab();
            const QPoint at =
                over->isWindow() && over->inherits("QMenu")
                    ? pane.mapFromGlobal(over->pos())
                    : QPoint((image.width() - shot.width()) / 2, (image.height() - shot.height()) / 3);
            if (!over->inherits("QMenu"))
                painter.fillRect(image.rect(), QColor(0, 0, 0, 40));
            painter.drawPixmap(at, shot);
        }
        return image;
    }
};

TEST_F(LinkPane, TheBannerFollowsTheModesAndItsWaysOutClearOneEach) {
    auto pane = shownPane({1000, 640});
    auto* bar = pane->findChild<LinkHereBar*>("linkHereBar");
    auto* chip = pane->findChild<ModeChip*>("modeChip");
    auto* badge = pane->findChild<VersionBadge*>("versionBadge");
    ASSERT_TRUE(bar && chip && badge);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(chip->isVisible());
    EXPECT_TRUE(badge->isVisible());
    EXPECT_TRUE(badge->text().startsWith(QLatin1Char('v')));
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("App version ") + badge->text());

    // The pen is chosen before linking starts, so the chip stays hidden behind the banner until
    // both linking steps are cancelled.
    pane->model().setInkTool(InkTool::Pen);
    bindings.setLinkingCommentId(QUuid::createUuid());
    bindings.setPendingLinkAnchor(waiting);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(chip->isVisible());
    EXPECT_EQ(bar->prompt()->text(), QStringLiteral("Select the text to link to, then click Link here"));
    EXPECT_EQ(bar->geometry().top(), 10);
    EXPECT_EQ(bar->cancelButton()->accessibleName(), QStringLiteral("Cancel linking"));
    saveScreenshot(*pane, QStringLiteral("link-here-bar"));

    // The first Cancel clears only the pending anchor; the second clears the comment being linked.
    bar->cancelButton()->click();
    EXPECT_FALSE(bindings.pendingLinkAnchor());
    EXPECT_TRUE(bindings.linkingCommentId()) << "only the cross-reference is cancelled";
    EXPECT_EQ(bar->prompt()->text(),
              QStringLiteral("Select the text to add to the comment, then click Link here"));
    bar->cancelButton()->click();
    EXPECT_FALSE(bindings.linkingCommentId());

    ASSERT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->title()->text(), QStringLiteral("Drawing with pen — click or press Esc to stop"));
    saveScreenshot(*pane, QStringLiteral("link-mode-chip"));
    // Clicking the chip stops drawing by clearing the ink tool.
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_FALSE(pane->model().inkTool());
    EXPECT_FALSE(chip->isVisible());
}

TEST_F(LinkPane, LinkHereWithoutASelectionAlertsAndWithOneLinksTheSelectedText) {
    auto pane = shownPane({1000, 640});
    auto* bar = pane->findChild<LinkHereBar*>("linkHereBar");
    ASSERT_TRUE(bar);
    bindings.setPendingLinkAnchor(waiting);
    // With no text selected the button raises the alert instead of linking; accepting the alert
    // clears the flag but keeps the pending anchor.
    bar->linkHereButton()->click();
    ASSERT_TRUE(pane->needsSelectionAlert());
    EXPECT_EQ(pane->needsSelectionAlert()->text(),
              QStringLiteral("Highlight the passage you want to link to, then click “Link here”."));
    QImage shot = grabWith(*pane, pane->needsSelectionAlert());
    shot.save(screenshotPath(QStringLiteral("link-needs-selection.png")));
    pane->needsSelectionAlert()->accept();
    EXPECT_FALSE(pane->model().links().linkNeedsSelection());
    EXPECT_TRUE(bindings.pendingLinkAnchor());

    ReaderPDFView* view = pane->pdfKitView()->pdfView();
    // Selects a span on page 1 and waits until the view has resolved the selection before linking.
    view->setSelection(TextSelection{{1, 0}, {1, 20}});
    ASSERT_TRUE(waitUntil([&] { return !view->selectionPending(); }));
    bar->linkHereButton()->click();
    EXPECT_FALSE(bindings.pendingLinkAnchor());
    EXPECT_FALSE(bar->isVisible());
    // A successful link stores one cross-reference and opens the label sheet; the link's second
    // anchor carries the selected passage's page.
    ASSERT_TRUE(waitUntil([&] { return pane->linkLabelSheet() && pane->linkLabelSheet()->isVisible(); }));
    ASSERT_EQ(workspace->crossRefs().size(), 1);
    EXPECT_EQ(workspace->crossRefs().first().anchors[1].pageIndex, 1);

    // Surrounding spaces are trimmed before the label is stored.
    pane->linkLabelSheet()->field()->setText(QStringLiteral("  Relied on "));
    pane->linkLabelSheet()->saveButton()->click();
    ASSERT_TRUE(
        waitUntil([&] { return workspace->crossRefs().first().text == QStringLiteral("Relied on"); }));
    EXPECT_FALSE(pane->model().comments().labelTarget());
}

TEST_F(LinkPane, TheLinkMenuOpensTheTargetSheetAndCancellingDropsTheSource) {
    auto pane = shownPane({1000, 640});
    // Choosing Link from the selection menu with a quote opens the target sheet; rejecting the
    // sheet drops the source and closes it.
    pane->model().handleMenuAction(ReaderMenuAction::Link,
                                   SelectionInfo{.quadsByPage = {{0, {Quad{72, 676, 300, 12}}}},
                                                 .quote = QStringLiteral("x"),
                                                 .anchorRectInView = {}});
    ASSERT_TRUE(pane->linkTargetSheet() && pane->linkTargetSheet()->isVisible());
    grabWith(*pane, pane->linkTargetSheet())
        .save(screenshotPath(QStringLiteral("link-target-over-pane.png")));
    pane->linkTargetSheet()->reject();
    EXPECT_FALSE(pane->model().linkSource());
    EXPECT_FALSE(pane->model().showLinkTarget());

    pane->model().handleMenuAction(ReaderMenuAction::Link,
                                   SelectionInfo{.quadsByPage = {{0, {Quad{72, 676, 300, 12}}}},
                                                 .quote = QStringLiteral("x"),
                                                 .anchorRectInView = {}});
    ASSERT_TRUE(waitUntil([&] { return pane->linkTargetSheet() && pane->linkTargetSheet()->isVisible(); }));
    // Picking this document turns the source into the pending anchor and brings the banner back.
    pane->linkTargetSheet()->chooseThisDocument();
    EXPECT_TRUE(bindings.pendingLinkAnchor());
    EXPECT_TRUE(pane->findChild<LinkHereBar*>("linkHereBar")->isVisible());
}

TEST_F(LinkPane, TheBookmarkPromptStoresThePageUnderItsName) {
    auto pane = shownPane({1000, 640});
    // Pages are zero-based in the model, so index 1 shows as page 2 in the title and the default
    // name, and is stored as 1.
    pane->model().setCurrentPage(1);
    pane->action(ReaderToolbarItem::Id::Bookmark)->trigger();
    ASSERT_TRUE(pane->bookmarkPrompt() && pane->bookmarkPrompt()->isVisible());
    EXPECT_EQ(pane->bookmarkPrompt()->windowTitle(), QStringLiteral("Bookmark page 2"));
    EXPECT_EQ(pane->bookmarkPrompt()->field()->text(), QStringLiteral("Page 2"));
    EXPECT_EQ(pane->bookmarkPrompt()->field()->placeholderText(), QStringLiteral("Name (e.g. Annexure 2)"));
    // The name is stored trimmed, as "Annexure 2".
    pane->bookmarkPrompt()->field()->setText(QStringLiteral(" Annexure 2 "));
    grabWith(*pane, pane->bookmarkPrompt()).save(screenshotPath(QStringLiteral("bookmark-prompt.png")));
    pane->bookmarkPrompt()->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return workspace->bookmarks().size() == 1; }));
    EXPECT_EQ(workspace->bookmarks().first().text, QStringLiteral("Annexure 2"));
    EXPECT_EQ(workspace->bookmarks().first().anchors.first().pageIndex, 1);
    EXPECT_FALSE(pane->model().showBookmarkPrompt());
}

TEST_F(LinkPane, SelectionMenuInLinkHereMode) {
    auto pane = shownPane({1000, 640});
    bindings.setPendingLinkAnchor(waiting);
    ReaderPDFView* view = pane->pdfKitView()->pdfView();
    view->setSelection(TextSelection{{0, 0}, {0, 40}});
    ASSERT_TRUE(waitUntil([&] { return !view->selectionPending(); }));
    // The context menu event goes straight to the viewport, with its global point mapped from the
    // local one as a real right click would deliver it.
    const QPoint at(200, 120);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    ASSERT_TRUE(view->selectionMenu());
    // In link-here mode the menu's first entry is Link here.
    EXPECT_EQ(view->selectionMenu()->actions().first()->text(), QStringLiteral("Link here"));
    grabWith(*pane, view->selectionMenu()).save(screenshotPath(QStringLiteral("link-selection-menu.png")));
}

} // namespace
