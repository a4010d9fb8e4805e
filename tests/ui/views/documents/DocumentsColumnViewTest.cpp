/*
 * Drives the documents column of the shell window against a fixture matter whose five documents
 * are a remote file that gets bookmarks, one being prepared for AI, a local file whose upload
 * failed, and two court orders. Each test changes the shared harness state (open document,
 * unfolded documents, orders folding, alerts, selected project) or clicks rows at their drawn
 * positions. It then checks the column's list model, the list's current index, its menus and its
 * alerts. Bookmarks are awaited before showColumn builds the column, so the column starts from the
 * stored state. Screenshots are saved at the notable steps.
 */
#include "DocumentsViewTestSupport.h"
#include "documents/LinkedCaseBar.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/ElidingLabel.h"
#include "workspace/WorkspaceController.h"

#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// A matter like the demo's: case files (one being prepared for AI, one refused and failed), a
// file of this device, two court orders and a linked case.
class DocumentsColumnView : public ::testing::Test {
protected:
    // Builds a document whose URL is made from its file id, so each remote document gets its own
    // PDF address.
    static LibraryDocument remote(const QString& title, qint64 fileId) {
        return makeDocument(title, QUrl(QStringLiteral("https://files.example/%1.pdf").arg(fileId)), fileId,
                            true);
    }
    // Same as remote, then moved into the orders folder, which the column lists under its own
    // Orders header after the other documents.
    static LibraryDocument order(const QString& title, qint64 fileId) {
        LibraryDocument d = remote(title, fileId);
        d.folder = LibraryDocument::ordersFolder();
        return d;
    }

    LibraryDocument bail = remote(QStringLiteral("Bail Application"), 7);
    // Its processing status is what the column later reads out as "Preparing for AI…".
    LibraryDocument fir = [] {
        LibraryDocument d = remote(QStringLiteral("FIR \u2014 C.R. No. 245 of 2024"), 8);
        d.aiStatus = QStringLiteral("processing");
        return d;
    }();
    // A local file with both an upload error and a failed AI status; the ampersand and angle
    // brackets in its title check that texts pass on without escaping.
    LibraryDocument reply = [] {
        LibraryDocument d = makeDocument(QStringLiteral("Reply & rejoinder <draft>"),
                                         QUrl::fromLocalFile(QStringLiteral("/tmp/none.pdf")));
        d.uploadError = QStringLiteral("The file is larger than 50 MB.");
        d.aiStatus = QStringLiteral("failed");
        return d;
    }();
    LibraryDocument firstOrder = order(QStringLiteral("Order dated 12.03.2024"), -1'000'000'001);
    LibraryDocument secondOrder = order(QStringLiteral("Order dated 02.04.2024"), -1'000'000'002);
    // The column does not keep this order: FIR is listed third here but shows as row 1, because
    // the orders are grouped at the end.
    LibraryProject project =
        makeProject(QStringLiteral("Sharma bail matter"), {bail, firstOrder, fir, reply, secondOrder}, false,
                    QStringLiteral("MHHC010045672024"));
    // Two projects: the second, empty one is reached as projects()[1] by
    // AnEmptyProjectInvitesAFileAndHasNoBar.
    ShellWindowHarness harness{{project, makeProject(QStringLiteral("Empty matter"), {}, false)}};

    // Waits for the workspace to store the bookmark, so a column shown or checked afterwards
    // already has it.
    void bookmark(const LibraryDocument& document, qint64 page, const QString& title) {
        await(harness.model->workspace(project.id)->addBookmark(document.id, page, title));
    }
};

TEST_F(DocumentsColumnView, ShowsTheProjectsDocumentsMarksAndOrders) {
    bookmark(bail, 2, QStringLiteral("Grounds for bail"));
    bookmark(bail, 6, QStringLiteral("Prayer"));
    DocumentsColumn& column = showColumn(harness);
    // With documents present the content is the list; other tests see noProjectView and
    // noDocumentsView in its place.
    ASSERT_EQ(column.content(), column.list());
    EXPECT_EQ(column.titleLabel()->fullText(), QStringLiteral("Sharma bail matter"));
    ASSERT_TRUE(column.caseBar()->isVisible());
    EXPECT_EQ(column.caseBar()->caseNumber(), QStringLiteral("MHHC010045672024"));
    EXPECT_EQ(column.caseBar()->optionsButton()->accessibleName(), QStringLiteral("Linked case options"));
    EXPECT_EQ(column.addButton()->accessibleName(), QStringLiteral("Add documents"));
    // Six rows: Bail Application, FIR and the reply, then the Orders header and the two orders;
    // Bail's two bookmarks stay folded until disclosed.
    EXPECT_EQ(column.model()->rowCount(), 6);
    EXPECT_EQ(column.list()->currentIndex().row(), 0) << "the shell's open document is the list's selection";
    EXPECT_FALSE(column.offlinePill()->isVisible());
    saveScreenshot(*harness.window, QStringLiteral("documents-column"));

    // The disclosure unfolds the bookmarks without selecting anything.
    harness.state->setSelectedDocument(fir.id);
    // FIR is opened first so the checks below can show that the disclosure click leaves FIR open
    // instead of opening Bail. The rect comes from row 0's row data and its visual rect, and the
    // click lands at its centre.
    const QRect disclosure =
        DocumentRowDelegate::disclosureRect(column.model()->rows()[0], rowRect(column, 0));
    ASSERT_FALSE(disclosure.isEmpty());
    clickRow(column, 0, disclosure.center());
    EXPECT_TRUE(harness.state->expandedDocuments().contains(bail.id));
    EXPECT_EQ(harness.state->selectedDocument(), fir.id);
    // Eight rows: the six above plus Bail's two bookmark rows directly under it.
    ASSERT_EQ(column.model()->rowCount(), 8);
    saveScreenshot(*harness.window, QStringLiteral("documents-bookmarks"));

    // A bookmark row opens its page; it never becomes the selection.
    clickRow(column, 2);
    EXPECT_EQ(harness.state->selectedDocument(), bail.id);
    ASSERT_TRUE(harness.state->pendingNav());
    EXPECT_EQ(harness.state->pendingNav()->anchor.pageIndex, 6);
    EXPECT_EQ(column.list()->currentIndex().row(), 0);

    // The Orders header folds the orders and keeps its count, and leaves the open document open
    // (by mouse and by the keyboard's current row alike); a click on a row selects it.
    const int header = column.model()->rowOfDocument(firstOrder.id) - 1;
    clickRow(column, header);
    EXPECT_FALSE(harness.state->ordersExpanded());
    // rowOfDocument answers -1 for a document hidden inside the folded group.
    EXPECT_EQ(column.model()->rowOfDocument(firstOrder.id), -1);
    EXPECT_EQ(harness.state->selectedDocument(), bail.id);
    EXPECT_EQ(column.list()->currentIndex().row(), 0);
    clickRow(column, header);
    EXPECT_TRUE(harness.state->ordersExpanded());
    EXPECT_EQ(harness.state->selectedDocument(), bail.id);
    // Moving only the keyboard's current row onto the header must not change the open document
    // either.
    column.list()->setCurrentIndex(column.model()->index(header));
    EXPECT_EQ(harness.state->selectedDocument(), bail.id);
    clickRow(column, column.model()->rowOfDocument(secondOrder.id));
    EXPECT_EQ(harness.state->selectedDocument(), secondOrder.id) << "orders are selected like any document";
    // Folded again so the screenshot shows the collapsed group.
    harness.state->setOrdersExpanded(false);
    saveScreenshot(*harness.window, QStringLiteral("documents-orders-folded"));
}

TEST_F(DocumentsColumnView, TheRowTheKeysActOnStaysWhenTheRowsChange) {
    bookmark(bail, 2, QStringLiteral("Grounds for bail"));
    DocumentsColumn& column = showColumn(harness);
    QListView& list = *column.list();
    const auto rowOf = [&](const LibraryDocument& d) {
        return column.model()->rowOfDocument(d.id);
    };
    // NoUpdate moves the current index alone, so no row becomes selected and no document opens.
    const auto makeCurrent = [&](int row) {
        list.selectionModel()->setCurrentIndex(column.model()->index(row), QItemSelectionModel::NoUpdate);
    };

    // Nothing open, the keys on FIR (as on the first row when the list takes the focus): the bookmarks
    // unfolding above it move FIR down, and the keys with it.
    harness.state->setSelectedDocument(std::nullopt);
    // Before the unfold FIR is row 1; Bail's one bookmark pushes it to row 2, and the current
    // index has to follow it there.
    makeCurrent(rowOf(fir));
    harness.state->setExpandedDocuments({bail.id});
    ASSERT_EQ(rowOf(fir), 2);
    EXPECT_EQ(list.currentIndex().row(), 2);
    EXPECT_TRUE(list.selectionModel()->selectedIndexes().isEmpty());
    EXPECT_FALSE(harness.state->selectedDocument());

    // A document open and the keys on the Orders header: a bookmark added above leaves both in place.
    harness.state->setSelectedDocument(bail.id);
    // With Bail unfolded and one bookmark the header is row 4; the second bookmark moves it to row
    // 5, and the current index must move with it.
    makeCurrent(rowOf(firstOrder) - 1);
    bookmark(bail, 6, QStringLiteral("Prayer"));
    ASSERT_EQ(list.currentIndex().row(), rowOf(firstOrder) - 1);
    EXPECT_EQ(column.model()->rows()[list.currentIndex().row()].kind, DocumentsRow::Kind::OrdersHeader);
    EXPECT_EQ(harness.state->selectedDocument(), bail.id);

    // The keys' row folded away: they go back to the open document.
    makeCurrent(rowOf(bail) + 1);
    harness.state->setExpandedDocuments({});
    EXPECT_EQ(list.currentIndex().row(), rowOf(bail));
    EXPECT_EQ(harness.state->selectedDocument(), bail.id);
}

TEST_F(DocumentsColumnView, TheMarksCarryTheirTextsAsTheyAre) {
    DocumentsColumn& column = showColumn(harness);
    const int row = column.model()->rowOfDocument(reply.id);
    const QModelIndex index = column.model()->index(row);
    // The accessible text is the title exactly as given, with the ampersand and angle brackets
    // intact.
    EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Reply & rejoinder <draft>"));
    // The description gives the AI status first, then the upload error, joined by a comma.
    EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("AI processing failed, Not uploaded: The file is larger than 50 MB."));
    // markRects pairs each mark with its rect inside the row rect; the check below expects them
    // laid left to right without overlap.
    const auto marks = DocumentRowDelegate::markRects(column.model()->rows()[row], rowRect(column, row));
    ASSERT_EQ(marks.size(), 2) << "a local file needs no offline copy";
    EXPECT_LT(marks[0].second.right(), marks[1].second.left());
    // FIR, a remote file with AI work under way, reads its AI mark and then its offline mark.
    EXPECT_EQ(
        column.model()->index(column.model()->rowOfDocument(fir.id)).data(Qt::AccessibleDescriptionRole),
        QStringLiteral("Preparing for AI\u2026, Not saved offline \u2014 needs a connection"));
}

TEST_F(DocumentsColumnView, TheContextMenusFollowTheRow) {
    bookmark(bail, 0, QStringLiteral("Prayer"));
    DocumentsColumn& column = showColumn(harness);
    // Unfolding Bail makes row 1 its bookmark row, the row whose menu is requested below.
    harness.state->setExpandedDocuments({bail.id});

    // The reply's failed upload puts the retry first; the open document's menu at row 0 offers
    // Open Second View in place of Open Beside Current.
    std::unique_ptr<QMenu> refused(column.makeRowMenu(column.model()->rowOfDocument(reply.id), nullptr));
    ASSERT_TRUE(refused);
    EXPECT_EQ(menuTexts(*refused), (QStringList{"Try Upload Again", "\u2014", "Open Beside Current", "\u2014",
                                                "Delete File\u2026"}));
    refused->adjustSize();
    saveScreenshot(*refused, QStringLiteral("documents-context-menu"));

    // Row 0 is Bail, the open document; its actions write the secondary document and the deletion
    // candidate into the shared state.
    std::unique_ptr<QMenu> open(column.makeRowMenu(0, nullptr));
    EXPECT_EQ(menuTexts(*open), (QStringList{"Open Second View", "\u2014", "Delete File\u2026"}));
    menuAction(*open, QStringLiteral("Open Second View"))->trigger();
    EXPECT_EQ(harness.state->secondaryDocument(), bail.id);
    menuAction(*open, QStringLiteral("Delete File\u2026"))->trigger();
    EXPECT_EQ(harness.state->alerts()->deleteDocCandidate(), bail);

    std::unique_ptr<QMenu> bookmarkMenu(column.makeRowMenu(1, nullptr));
    ASSERT_TRUE(bookmarkMenu);
    EXPECT_EQ(menuTexts(*bookmarkMenu), QStringList{"Delete Bookmark"});
    const int header = column.model()->rowOfDocument(firstOrder.id) - 1;
    // The Orders header and the order under it both get a null menu, not an empty one.
    EXPECT_EQ(column.makeRowMenu(header, nullptr), nullptr);
    EXPECT_EQ(column.makeRowMenu(header + 1, nullptr), nullptr) << "orders have no context menu";
}

TEST_F(DocumentsColumnView, ARightClickLeavesTheSelectionSoTheMenuCanOpenAnotherDocumentBeside) {
    DocumentsColumn& column = showColumn(harness);
    harness.state->setSelectedDocument(bail.id);
    QListView* list = column.list();
    // The point is the centre of FIR's row, found through the list's own model index.
    const QPoint onFir =
        list->visualRect(list->model()->index(column.model()->rowOfDocument(fir.id), 0)).center();
    // The right click must leave Bail open, so the menu it brings up can open FIR beside it; only
    // the left click opens FIR.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, onFir);
    EXPECT_EQ(harness.state->selectedDocument(), bail.id);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onFir);
    EXPECT_EQ(harness.state->selectedDocument(), fir.id);
}

TEST_F(DocumentsColumnView, TheAddMenuShowsTheLinkedCaseOrOffersOne) {
    LibraryProject ampersand = project;
    ampersand.id = QUuid::createUuid();
    ampersand.cnr = QStringLiteral("R&D/12");
    // The model is replaced before showColumn, so the column is built over this single project,
    // whose case number contains an ampersand.
    harness.model =
        std::make_unique<ReaderModel>(harness.env.environment(), QList<LibraryProject>{ampersand});
    DocumentsColumn& column = showColumn(harness);
    std::unique_ptr<QMenu> linked(column.makeAddMenu(nullptr));
    // QAction text treats & as a mnemonic marker, so the literal ampersand appears doubled; the
    // linked case entry is shown disabled.
    EXPECT_EQ(menuTexts(*linked),
              (QStringList{"Import PDF", "\u2014", "Linked: R&&D/12 (disabled)", "Change case\u2026",
                           "Unlink case", "\u2014", "Save case offline"}));
    menuAction(*linked, QStringLiteral("Import PDF"))->trigger();
    EXPECT_TRUE(harness.state->alerts()->showImporter());
    // Reset so the importer flag is back where it started for the steps that follow.
    harness.state->alerts()->setShowImporter(false);
    linked->adjustSize();
    saveScreenshot(*linked, QStringLiteral("documents-add-menu"));

    // Clearing the project swaps the content to noProjectView and hides both the header and the
    // case bar.
    harness.state->setSelectedProject(std::nullopt);
    EXPECT_EQ(column.content(), column.noProjectView());
    EXPECT_FALSE(column.header()->isVisible()) << "no title and no menu without a project";
    EXPECT_FALSE(column.caseBar()->isVisible());
}

TEST_F(DocumentsColumnView, AnEmptyProjectInvitesAFileAndHasNoBar) {
    DocumentsColumn& column = showColumn(harness);
    // projects()[1] is the fixture's empty matter.
    harness.state->setSelectedProject(harness.model->projects()[1].id);
    EXPECT_EQ(column.content(), column.noDocumentsView());
    EXPECT_EQ(column.noDocumentsView()->description(),
              QStringLiteral("Click + to add a PDF to \u201CEmpty matter\u201D."));
    EXPECT_TRUE(column.header()->isVisible());
    EXPECT_FALSE(column.caseBar()->isVisible());
    std::unique_ptr<QMenu> menu(column.makeAddMenu(nullptr));
    // Without a linked case the menu offers to link one, has no change or unlink entries, and
    // shows its offline entry disabled.
    EXPECT_EQ(menuTexts(*menu),
              (QStringList{"Import PDF", "Link a case\u2026", "\u2014", "Saved offline (disabled)"}));
    saveScreenshot(*harness.window, QStringLiteral("documents-empty"));
}

TEST_F(DocumentsColumnView, TheDeletionIsConfirmedAndItsFailureShownAsPlainText) {
    DocumentsColumn& column = showColumn(harness);
    harness.state->alerts()->setDeleteDocCandidate(bail);
    // Setting a candidate in the alerts state is enough for the column to raise its confirmation.
    ASSERT_TRUE(column.deletionAlert());
    EXPECT_EQ(column.deletionAlert()->title(), QStringLiteral("Delete \u201CBail Application\u201D?"));
    EXPECT_TRUE(column.deletionAlert()->message().startsWith(
        QStringLiteral("This file belongs to your Dorvale case")));
    saveScreenshot(*column.deletionAlert(), QStringLiteral("documents-delete-confirmation"));
    // Cancel clears the candidate; processEvents lets the column act on that before the alert is
    // checked gone.
    column.deletionAlert()->button(QStringLiteral("Cancel"))->click();
    EXPECT_FALSE(harness.state->alerts()->deleteDocCandidate());
    QCoreApplication::processEvents();
    EXPECT_FALSE(column.deletionAlert());

    // Markup in the message must reach the alert unchanged rather than rendered.
    harness.state->alerts()->setDeleteFailureMessage(QStringLiteral("<b>File</b> is locked & kept"));
    ASSERT_TRUE(column.deleteFailureAlert());
    EXPECT_EQ(column.deleteFailureAlert()->title(), QStringLiteral("Couldn't delete the file"));
    EXPECT_EQ(column.deleteFailureAlert()->message(), QStringLiteral("<b>File</b> is locked & kept"));
    column.deleteFailureAlert()->button(QStringLiteral("OK"))->click();
    EXPECT_FALSE(harness.state->alerts()->deleteFailureMessage());

    harness.state->alerts()->setLinkFailureMessage(QStringLiteral("Couldn't link the case."));
    ASSERT_TRUE(column.linkFailureAlert());
    EXPECT_EQ(column.linkFailureAlert()->title(), QStringLiteral("Couldn't link the case"));
    column.linkFailureAlert()->reject();
    EXPECT_FALSE(harness.state->alerts()->linkFailureMessage()) << "dismissing clears the message too";
    // All five documents remain, because neither the cancelled deletion nor the failure alerts
    // removed any.
    EXPECT_EQ(harness.model->project(project.id)->documents.size(), 5);
}

TEST_F(DocumentsColumnView, DarkLook) {
    bookmark(bail, 2, QStringLiteral("Grounds for bail"));
    DocumentsColumn& column = showColumn(harness);
    harness.state->setExpandedDocuments({bail.id});
    harness.state->setAppearanceMode(2);
    // Seven rows: the six folded rows plus Bail's single bookmark.
    EXPECT_EQ(column.model()->rowCount(), 7);
    saveScreenshot(*harness.window, QStringLiteral("documents-column-dark"));
}

} // namespace
