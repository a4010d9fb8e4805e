#include "ShellViewTestSupport.h"
#include "shell/AccountRow.h"
#include "shell/AppearanceToggle.h"
#include "shell/ProjectsSidebar.h"
#include "widgets/AlertDialog.h"
#include "widgets/ElidingLabel.h"
#include "widgets/FlatButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

namespace {

QString rowTitle(ProjectsSidebar& sidebar, int row) {
    QWidget* widget = sidebar.list()->itemWidget(sidebar.list()->item(row));
    return widget->findChild<ElidingLabel*>(QStringLiteral("projectTitle"))->fullText();
}
QLabel* syncOffMark(ProjectsSidebar& sidebar, int row) {
    return sidebar.list()
        ->itemWidget(sidebar.list()->item(row))
        ->findChild<QLabel*>(QStringLiteral("syncOffMark"));
}
QStringList menuTexts(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

TEST(ShellSidebar, ListsTheProjectsWithTheSelectionAndTheSyncMark) {
    const LibraryDocument bail = makeDocument(QStringLiteral("Bail application"));
    const LibraryProject sharma = makeProject(QStringLiteral("Sharma bail matter"), {bail});
    const LibraryProject local = makeProject(QStringLiteral("X %1 <b>draft</b>"), {}, false);
    ShellWindowHarness harness({sharma, local});
    ReaderShell& shell = harness.show();
    ProjectsSidebar& sidebar = *shell.sidebar();

    ASSERT_EQ(sidebar.list()->count(), 2);
    EXPECT_FALSE(sidebar.emptyState()->isVisible());
    EXPECT_EQ(rowTitle(sidebar, 0), QStringLiteral("Sharma bail matter"));
    EXPECT_EQ(rowTitle(sidebar, 1), QStringLiteral("X %1 <b>draft</b>")) << "shown exactly as stored";
    EXPECT_EQ(syncOffMark(sidebar, 0), nullptr);
    ASSERT_NE(syncOffMark(sidebar, 1), nullptr);
    EXPECT_EQ(syncOffMark(sidebar, 1)->accessibleName(), QStringLiteral("Sync off \u2014 this device only"));
    EXPECT_EQ(sidebar.list()->currentRow(), 0);
    saveScreenshot(*harness.window, QStringLiteral("shell-sidebar-light"));

    // Selecting a row selects the project and leaves the open document alone.
    sidebar.list()->setCurrentRow(1);
    EXPECT_EQ(harness.state->selectedProject(), local.id);
    EXPECT_EQ(harness.state->selectedDocument(), bail.id);
    // A selection made elsewhere shows in the list; one that names no project shows none.
    harness.state->setSelectedProject(sharma.id);
    EXPECT_EQ(sidebar.list()->currentRow(), 0);
    harness.state->setSelectedProject(QUuid::createUuid());
    EXPECT_EQ(sidebar.list()->currentRow(), -1);

    // The model's list follows: syncing turned on removes the mark at once.
    harness.state->toggleSync(local);
    ASSERT_EQ(sidebar.list()->count(), 2);
    EXPECT_EQ(syncOffMark(sidebar, 1), nullptr);

    harness.state->setAppearanceMode(2);
    saveScreenshot(*harness.window, QStringLiteral("shell-sidebar-dark"));
}

TEST(ShellSidebar, TheRowMenuOffersSyncingAndDeletionWithItsAlert) {
    const LibraryProject bail = makeProject(QStringLiteral("Bail"), {makeDocument(QStringLiteral("A"))});
    const LibraryProject local = makeProject(QStringLiteral("Local"), {}, false);
    ShellWindowHarness harness({bail, local});
    ReaderShell& shell = harness.show();
    ProjectsSidebar& sidebar = *shell.sidebar();

    std::unique_ptr<QMenu> syncing(sidebar.makeProjectMenu(bail, nullptr));
    EXPECT_EQ(menuTexts(*syncing), (QStringList{"Stop Syncing", "—", "Delete Project…"}));
    std::unique_ptr<QMenu> notSyncing(sidebar.makeProjectMenu(local, nullptr));
    EXPECT_EQ(menuTexts(*notSyncing), (QStringList{"Sync This Project", "—", "Delete Project…"}));
    notSyncing->actions().first()->trigger();
    EXPECT_TRUE(harness.model->project(local.id)->syncEnabled);

    syncing->actions().last()->trigger();
    EXPECT_EQ(harness.model->projects().size(), 2) << "asking removes nothing";
    AlertDialog* alert = sidebar.deleteProjectAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Delete \u201CBail\u201D?"));
    EXPECT_EQ(alert->message(),
              QStringLiteral("Removes the project and its annotations from all your devices. "
                             "Offline files on this device are kept."));
    saveScreenshot(*alert, QStringLiteral("shell-delete-project-alert"));

    // Escape is "Cancel".
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_FALSE(harness.state->alerts()->deleteCandidate());
    EXPECT_EQ(harness.model->projects().size(), 2);

    syncing->actions().last()->trigger();
    alert = sidebar.deleteProjectAlert();
    ASSERT_NE(alert, nullptr);
    QTest::mouseClick(alert->button(QStringLiteral("Delete")), Qt::LeftButton);
    EXPECT_FALSE(harness.state->alerts()->deleteCandidate());
    ASSERT_TRUE(waitUntil([&] { return harness.model->projects().size() == 1; }));
    EXPECT_EQ(harness.state->selectedProject(), local.id);
    EXPECT_EQ(harness.state->selectedDocument(), std::nullopt);
    EXPECT_EQ(sidebar.list()->currentRow(), 0);
}

// Two computers of one account may hold the projects in other orders (one puts a project it made
// first, the other gets it from the backend last): the list reads the same on both.
TEST(ShellSidebar, TheProjectsReadInOneOrderWhateverOrderTheLibraryHoldsThemIn) {
    const LibraryProject second = makeProject(QStringLiteral("matter 2"), {});
    const LibraryProject tenth = makeProject(QStringLiteral("Matter 10"), {});
    const LibraryProject bail = makeProject(QStringLiteral("Bail"), {});
    LibraryProject twin = makeProject(QStringLiteral("Bail"), {});
    const QList<QList<LibraryProject>> libraries = {{second, tenth, bail, twin}, {twin, tenth, bail, second}};
    QList<QStringList> shown;
    for (const QList<LibraryProject>& library : libraries) {
        ShellWindowHarness harness(library);
        ProjectsSidebar& sidebar = *harness.show().sidebar();
        QStringList rows;
        for (int row = 0; row < sidebar.list()->count(); ++row)
            rows << sidebar.list()->item(row)->data(Qt::UserRole).toUuid().toString();
        shown << rows;
        EXPECT_EQ(rowTitle(sidebar, 0), QStringLiteral("Bail"));
        EXPECT_EQ(rowTitle(sidebar, 2), QStringLiteral("matter 2"))
            << "numbers by value, letters without case";
        EXPECT_EQ(rowTitle(sidebar, 3), QStringLiteral("Matter 10"));
    }
    EXPECT_EQ(shown.at(0), shown.at(1));
}

TEST(ShellSidebar, NewProjectAlertStartsEmptyAndCreatesTheProjectFirst) {
    ShellWindowHarness harness;
    ReaderShell& shell = harness.show();
    ProjectsSidebar& sidebar = *shell.sidebar();
    EXPECT_TRUE(sidebar.emptyState()->isVisible());
    EXPECT_EQ(sidebar.newProjectButton()->accessibleName(), QStringLiteral("New project"));
    saveScreenshot(*harness.window, QStringLiteral("shell-no-projects"));

    for (const char* typed : {"  Rao v. Rao  ", "Abbas v. Rao"}) {
        QTest::mouseClick(sidebar.newProjectButton(), Qt::LeftButton);
        AlertDialog* alert = sidebar.newProjectAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), QStringLiteral("New Project"));
        ASSERT_NE(alert->textField(), nullptr);
        EXPECT_EQ(alert->textField()->text(), QString()) << "empty each time it opens";
        EXPECT_EQ(alert->textField()->placeholderText(), QStringLiteral("Project name"));
        QTest::keyClicks(alert->textField(), QString::fromUtf8(typed));
        if (QString::fromUtf8(typed) == QStringLiteral("Abbas v. Rao"))
            saveScreenshot(*alert, QStringLiteral("shell-new-project-alert"));
        QTest::mouseClick(alert->button(QStringLiteral("Create")), Qt::LeftButton);
        EXPECT_EQ(harness.model->projects().first().title, QString::fromUtf8(typed).trimmed());
        EXPECT_EQ(harness.state->selectedProject(), harness.model->projects().first().id);
        EXPECT_EQ(sidebar.list()->currentRow(), 0);
    }
    EXPECT_FALSE(sidebar.emptyState()->isVisible());

    QTest::mouseClick(sidebar.newProjectButton(), Qt::LeftButton);
    QTest::keyClicks(sidebar.newProjectAlert()->textField(), QStringLiteral("Dropped"));
    QTest::mouseClick(sidebar.newProjectAlert()->button(QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_EQ(harness.model->projects().size(), 2);
    EXPECT_EQ(harness.state->alerts()->newProjectName(), QString());
}

TEST(ShellSidebar, AppearanceToggleShowsTheModeAndSwitchesIt) {
    const struct {
        int stored;
        const char* image;
        int afterClick;
        bool followSystemEnabled;
    } cases[] = {{0, "circle.lefthalf.filled", 2, false},
                 {1, "moon", 2, true},
                 {2, "sun.max", 1, true},
                 {7, "circle.lefthalf.filled", 2, true}};
    for (const auto& c : cases) {
        ShellWindowHarness harness;
        harness.env.settings->setValue(QStringLiteral("appearanceMode"), c.stored);
        ReaderShell& shell = harness.show();
        AppearanceToggle& toggle = *shell.sidebar()->appearanceToggle();
        EXPECT_EQ(toggle.systemImage(), QString::fromUtf8(c.image)) << c.stored;
        EXPECT_EQ(toggle.followSystemAction()->isEnabled(), c.followSystemEnabled) << c.stored;
        QTest::mouseClick(&toggle, Qt::LeftButton);
        EXPECT_EQ(harness.appearance->value(), c.afterClick) << c.stored;
        EXPECT_EQ(WindowAppearance::current(), c.afterClick == 2 ? Appearance::Dark : Appearance::Light);
        EXPECT_EQ(toggle.systemImage(), QString::fromUtf8(c.afterClick == 2 ? "sun.max" : "moon"));
        toggle.followSystemAction()->trigger();
        EXPECT_EQ(harness.appearance->value(), 0);
        EXPECT_FALSE(toggle.followSystemAction()->isEnabled());
    }
}

TEST(ShellSidebar, TheAccountRowSignsOutAndOpensAccountDeletion) {
    ShellWindowHarness harness({makeProject(QStringLiteral("Sharma"))});
    int signOuts = 0;
    ShellAccount account;
    account.accountLabel = std::nullopt;
    account.onSignOut = [&signOuts] {
        ++signOuts;
    };
    ReaderShell& shell = harness.show(account);
    AccountRow& row = *shell.sidebar()->accountRow();
    EXPECT_TRUE(row.isVisible());
    EXPECT_EQ(row.label()->fullText(), QStringLiteral("Signed in"));
    EXPECT_EQ(row.optionsButton()->accessibleName(), QStringLiteral("Account options"));
    QTest::mouseClick(row.signOutButton(), Qt::LeftButton);
    EXPECT_EQ(signOuts, 1) << "at once, without confirmation";

    account.accountLabel =
        QStringLiteral("a.very.long.address.of.an.advocate@chambers-of-a-long-name.example.in");
    harness.state->setAccount(account);
    QCoreApplication::processEvents();
    EXPECT_EQ(row.label()->fullText(), *account.accountLabel);
    EXPECT_TRUE(row.label()->text().endsWith(QChar(0x2026))) << "cut to one line";
    saveScreenshot(row, QStringLiteral("shell-account-row"));

    EXPECT_EQ(row.deleteAccountAction()->text(), QStringLiteral("Delete Account…"));
    row.deleteAccountAction()->trigger();
    EXPECT_TRUE(harness.state->alerts()->showDeleteAccount());
    ASSERT_NE(shell.deleteAccountSheet(), nullptr);
    QTest::mouseClick(shell.deleteAccountSheet()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(harness.state->alerts()->showDeleteAccount()) << "closing the sheet clears the flag";

    account.onSignOut = nullptr;
    harness.state->setAccount(account);
    EXPECT_FALSE(row.isVisible()) << "no sign-out action, no account row";
}

} // namespace
