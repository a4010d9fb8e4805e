/*
 * Walks the demo account through DocumentsColumn inside a DemoWindowFixture window. Each step goes
 * through the same menus, alerts and ReaderShellState calls the UI uses, and waitUntil covers the
 * asynchronous ones. The test folds the Orders header, saves the case offline and watches the
 * progress pill, deletes the selected file and reloads from the backend, then unlinks and relinks
 * the case. The steps build on each other: later row indexes and counts assume the fold was
 * reopened and the deletion done.
 */
#include "../shell/DemoWindowFixture.h"
#include "DocumentsViewTestSupport.h"
#include "documents/LinkedCaseBar.h"
#include "documents/OfflineProgressPill.h"

#include <QPushButton>
#include <QRegularExpression>

namespace {

using DocumentsColumnDemo = DemoWindowFixture;

TEST_F(DocumentsColumnDemo, TheDemoMatterFoldsSavesOfflineDeletesAndRelinks) {
    ReaderModel& model = signInAsDemo();
    DocumentsColumn& column = showColumn(*harness, std::nullopt);
    ReaderShellState& state = *harness->state;
    ASSERT_TRUE(waitUntil([&] { return model.projects().size() == 1; }));
    const QUuid projectId = model.projects().first().id;
    state.setSelectedProject(projectId);
    ASSERT_TRUE(waitUntil([&] { return column.model()->rowCount() == 5; }))
        << "three files, the header, one order";
    QStringList titles;
    for (const DocumentsRow& row : column.model()->rows())
        titles << (row.kind == DocumentsRow::Kind::OrdersHeader ? QStringLiteral("Orders")
                                                                : row.document.title);
    EXPECT_EQ(titles.mid(0, 4), (QStringList{"Bail Application", "FIR \u2014 C.R. No. 245 of 2024",
                                             "Sessions Court order rejecting bail", "Orders"}));
    EXPECT_EQ(column.caseBar()->caseNumber(), QStringLiteral("MHHC010045672024"));

    // The Orders folder folds and unfolds.
    clickRow(column, 3);
    // Folding at header row 3 hides the one order: five rows become four, then unfolding brings it
    // back to five.
    EXPECT_EQ(column.model()->rowCount(), 4);
    clickRow(column, 3);
    EXPECT_EQ(column.model()->rowCount(), 5);

    // "Save case offline" shows the pill and the indicators, then clears every offline mark.
    std::unique_ptr<QMenu> add(column.makeAddMenu(nullptr));
    menuAction(*add, QStringLiteral("Save case offline"))->trigger();
    ASSERT_TRUE(column.offlinePill()->isVisible());
    // The loopback downloads may already have moved on by now; the count is what the pill must show.
    static const QRegularExpression progress(QStringLiteral("^Saving [0-4] of 4 for offline\u2026$"));
    EXPECT_TRUE(progress.match(column.offlinePill()->text()).hasMatch())
        << column.offlinePill()->text().toStdString();
    saveScreenshot(*harness->window, QStringLiteral("documents-offline-pill"));
    // The pill hides once saving ends, after which no row keeps an offline mark.
    ASSERT_TRUE(waitUntil([&] { return !column.offlinePill()->isVisible(); }));
    for (const DocumentsRow& row : column.model()->rows())
        EXPECT_EQ(row.offlineMark, OfflineMark::None) << row.document.title.toStdString();
    add.reset(column.makeAddMenu(nullptr));
    // Once the case is saved, the add menu shows a disabled "Saved offline" item instead.
    EXPECT_FALSE(menuAction(*add, QStringLiteral("Saved offline"))->isEnabled());
    saveScreenshot(*harness->window, QStringLiteral("documents-demo"));

    // Deleting the open case file asks, removes it, opens the next one and survives a refresh.
    const LibraryDocument bail = column.model()->rows()[0].document;
    // Selected first, so the test can see the selection move once the file is deleted.
    state.setSelectedDocument(bail.id);
    std::unique_ptr<QMenu> menu(column.makeRowMenu(0, nullptr));
    menuAction(*menu, QStringLiteral("Delete File\u2026"))->trigger();
    ASSERT_TRUE(column.deletionAlert());
    EXPECT_TRUE(column.deletionAlert()->message().contains(QStringLiteral("Dorvale case record")));
    column.deletionAlert()->button(QStringLiteral("Delete"))->click();
    ASSERT_TRUE(waitUntil([&] { return column.model()->rowOfDocument(bail.id) < 0; }));
    // The selection passes to the project's first remaining document, and no delete failure is
    // reported.
    EXPECT_EQ(state.selectedDocument(), model.project(projectId)->documents.first().id);
    EXPECT_FALSE(state.alerts()->deleteFailureMessage());
    await(model.loadRemoteDocuments(projectId));
    EXPECT_EQ(column.model()->rowOfDocument(bail.id), -1) << "the backend forgot it too";
    // The reload still lacks the file: five rows less one give four.
    EXPECT_EQ(column.model()->rowCount(), 4);

    // Unlinking hides the bar; linking the case again shows it and opens the first file.
    Q_EMIT column.caseBar()->unlinkRequested();
    ASSERT_TRUE(waitUntil([&] { return !column.caseBar()->isVisible(); }));
    std::unique_ptr<QMenu> unlinked(column.makeAddMenu(nullptr));
    EXPECT_TRUE(menuAction(*unlinked, QStringLiteral("Link a case\u2026")));
    // Cleared so that the wait below passes only once linking has selected a document again.
    state.setSelectedDocument(std::nullopt);
    menuAction(*unlinked, QStringLiteral("Link a case\u2026"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !state.casePicker()->casesLoading(); }));
    ASSERT_FALSE(state.casePicker()->availableCases().isEmpty());
    RemoteCase chosen = state.casePicker()->availableCases().first();
    // Prefers the case that was linked before, else keeps the first one offered.
    for (const RemoteCase& c : state.casePicker()->availableCases())
        if (c.cnr == QStringLiteral("MHHC010045672024"))
            chosen = c;
    state.linkChosenCase(projectId, chosen);
    ASSERT_TRUE(
        waitUntil([&] { return column.caseBar()->isVisible() && state.selectedDocument().has_value(); }));
    EXPECT_EQ(column.caseBar()->caseNumber(), QStringLiteral("MHHC010045672024"));
    EXPECT_EQ(state.selectedDocument(), model.project(projectId)->documents.first().id);
}

} // namespace
