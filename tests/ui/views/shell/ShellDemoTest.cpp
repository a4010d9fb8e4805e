#include "DemoWindowFixture.h"
#include "shell/CasePickerSheet.h"
#include "shell/ProjectsSidebar.h"

#include <QListWidget>
#include <QTest>

namespace {

using ShellDemoTest = DemoWindowFixture;

TEST_F(ShellDemoTest, TheDemoAccountsProjectsDocumentsAndCasesArrive) {
    ReaderModel& model = signInAsDemo();
    ReaderShell& shell = harness->show(ShellWindowHarness::defaultAccount(), std::nullopt);
    ProjectsSidebar& sidebar = *shell.sidebar();

    ASSERT_TRUE(waitUntil([&] { return sidebar.list()->count() == 1; })) << "the project list syncs on show";
    EXPECT_EQ(model.projects().first().title, QStringLiteral("Sharma bail matter"));
    EXPECT_EQ(harness->state->selectedProject(), model.projects().first().id)
        << "a first sign-in selects the first project to arrive, as a start with it would";
    EXPECT_TRUE(sidebar.list()->item(0)->isSelected());
    ASSERT_TRUE(waitUntil([&] { return model.projects().first().documents.size() >= 3; }))
        << "selecting a project refreshes its documents at once";
    saveScreenshot(*harness->window, QStringLiteral("shell-demo"));

    harness->state->openCasePicker();
    ASSERT_NE(shell.casePicker(), nullptr);
    EXPECT_EQ(shell.casePicker()->content(), CasePickerSheet::Content::Loading);
    ASSERT_TRUE(waitUntil([&] { return !harness->state->casePicker()->casesLoading(); }));
    ASSERT_EQ(shell.casePicker()->list()->count(), 2);
    EXPECT_EQ(shell.casePicker()->rowTexts(0)[0],
              QStringLiteral("Rajesh Kumar Sharma v. State Of Maharashtra"));
    EXPECT_EQ(shell.casePicker()->rowTexts(0)[1], QStringLiteral("MHHC010045672024"));
    EXPECT_EQ(shell.casePicker()->rowTexts(0)[2], QStringLiteral("3 files"));
    saveScreenshot(*shell.casePicker(), QStringLiteral("case-picker-demo"));
    // The refresh also saves the files for offline use; let that finish before the server goes.
    EXPECT_TRUE(waitUntil([&] { return model.downloadingProjects().isEmpty(); }));
}

} // namespace
