#include "ApiRequestFrame.h"
#include "ShellViewTestSupport.h"
#include "StandinFixture.h"
#include "StandinRoutes.h"
#include "shell/CasePickerSheet.h"
#include "shell/ProjectsSidebar.h"

#include <QListWidget>
#include <QTest>

namespace {

// The window against the stand-in's demo account, as after a sign-in with scripts/run.
class ShellDemoTest : public StandinFixture {
protected:
    void TearDown() override {
        harness.reset();
        ApiRequestFrame::threadManager()->clearConnectionCache();
        StandinFixture::TearDown();
    }
    std::unique_ptr<ShellWindowHarness> harness = std::make_unique<ShellWindowHarness>();
};

TEST_F(ShellDemoTest, TheDemoAccountsProjectsDocumentsAndCasesArrive) {
    standin::seedDemoData(server().context());
    const QString demoUser = standin::seedDemoAccount(server().context());
    ReaderModel& model = *harness->model;
    model.setAccount(demoUser);
    model.configureBackend(baseUrl(), [bearer = token(demoUser)]() -> QCoro::Task<std::optional<QString>> {
        co_return bearer;
    });
    ReaderShell& shell = harness->show(ShellWindowHarness::defaultAccount(), std::nullopt);
    ProjectsSidebar& sidebar = *shell.sidebar();

    ASSERT_TRUE(waitUntil([&] { return sidebar.list()->count() == 1; })) << "the project list syncs on show";
    EXPECT_EQ(model.projects().first().title, QStringLiteral("Sharma bail matter"));
    EXPECT_EQ(harness->state->selectedProject(), std::nullopt) << "the library was empty when the window came";

    const QRect row = sidebar.list()->visualItemRect(sidebar.list()->item(0));
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(harness->state->selectedProject(), model.projects().first().id);
    ASSERT_TRUE(waitUntil([&] { return model.projects().first().documents.size() >= 3; }))
        << "selecting a project refreshes its documents at once";
    saveScreenshot(*harness->window, QStringLiteral("shell-demo"));

    harness->state->openCasePicker();
    ASSERT_NE(shell.casePicker(), nullptr);
    EXPECT_EQ(shell.casePicker()->content(), CasePickerSheet::Content::Loading);
    ASSERT_TRUE(waitUntil([&] { return !harness->state->casesLoading(); }));
    ASSERT_EQ(shell.casePicker()->list()->count(), 2);
    EXPECT_EQ(shell.casePicker()->rowTexts(0)[0], QStringLiteral("Rajesh Kumar Sharma v. State Of Maharashtra"));
    EXPECT_EQ(shell.casePicker()->rowTexts(0)[1], QStringLiteral("MHHC010045672024"));
    EXPECT_EQ(shell.casePicker()->rowTexts(0)[2], QStringLiteral("3 files"));
    saveScreenshot(*shell.casePicker(), QStringLiteral("case-picker-demo"));
    // The refresh also saves the files for offline use; let that finish before the server goes.
    EXPECT_TRUE(waitUntil([&] { return model.downloadingProjects().isEmpty(); }));
}

} // namespace
