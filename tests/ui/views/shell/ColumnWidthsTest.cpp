#include "ShellViewTestSupport.h"
#include "shell/ProjectsSidebar.h"

#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The sidebar's and the documents column's widths come back with the next window, as the user
// dragged them; a width that no longer fits is held to what the column allows.
TEST(ShellColumnWidths, TheDraggedWidthsComeBackWithTheNextWindow) {
    ShellWindowHarness harness(
        {makeProject(QStringLiteral("Sharma"), {makeDocument(QStringLiteral("FIR"))})});
    ReaderShell& shell =
        harness.show(ShellWindowHarness::defaultAccount(), ShellWindowHarness::idle(), {1300, 800});
    QSplitter* columns = shell.columns();
    columns->setSizes({230, 360, 700});
    Q_EMIT columns->splitterMoved(230, 1); // what a drag of the first divider reports
    const QList<int> dragged = columns->sizes();

    harness.window.reset();
    ReaderShell& again =
        harness.show(ShellWindowHarness::defaultAccount(), ShellWindowHarness::idle(), {1300, 800});
    EXPECT_EQ(again.columns()->sizes().mid(0, 2), dragged.mid(0, 2));

    harness.env.settings->setValue(QStringLiteral("libraryColumnWidths"), QVariantList{5000, -3});
    harness.window.reset();
    ReaderShell& clamped =
        harness.show(ShellWindowHarness::defaultAccount(), ShellWindowHarness::idle(), {1300, 800});
    const QList<int> sizes = clamped.columns()->sizes();
    EXPECT_LE(sizes.at(0), 600);
    EXPECT_GE(sizes.at(1), clamped.documentsColumn()->minimumWidth());
    EXPECT_GT(sizes.at(2), 0) << "the reading pane keeps room";
}

// A window that opens at the smallest size (the columns are sized before they show) still gives the
// reading pane room, taken from the side columns; a wider window gives them their widths back.
TEST(ShellColumnWidths, ASmallWindowLendsTheReadingPaneRoomFromTheSideColumns) {
    ShellWindowHarness harness(
        {makeProject(QStringLiteral("Sharma"), {makeDocument(QStringLiteral("FIR"))})});
    ReaderShell& shell = harness.show(ShellWindowHarness::defaultAccount(), ShellWindowHarness::idle(),
                                      WindowAppearance::kMinimumSceneSize);
    QCoreApplication::processEvents();
    const QList<int> small = shell.columns()->sizes();
    EXPECT_EQ(small.at(0), shell.sidebar()->minimumWidth());
    EXPECT_EQ(small.at(1), shell.documentsColumn()->minimumWidth());
    EXPECT_GE(small.at(2), 430);

    harness.window->resize(1300, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.columns()->sizes().mid(0, 2), (QList<int>{280, 300}));
}

} // namespace
