#include "ShellViewTestSupport.h"
#include "brief/BriefModal.h"
#include "brief/BriefPanel.h"
#include "shell/CasePickerSheet.h"
#include "shell/ProjectsSidebar.h"
#include "shell/SaveFailureBanner.h"
#include "shell/VerificationBanner.h"
#include "shell/WorkspaceDamageBanner.h"
#include "widgets/AlertDialog.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/FlatButton.h"
#include "workspace/WorkspaceController.h"

#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

namespace {

ShellAccount pendingAccount(int* resends, std::optional<bool> verified) {
    ShellAccount account = ShellWindowHarness::defaultAccount();
    account.emailVerificationPending = true;
    account.onResendVerification = [resends] {
        ++*resends;
    };
    if (verified) {
        account.onCheckVerification = [answer = *verified]() -> QCoro::Task<bool> {
            return [](bool value) -> QCoro::Task<bool> {
                co_return value;
            }(answer);
        };
    }
    return account;
}

TEST(ShellBody, TheBannerShowsWhileTheAddressIsUnverifiedAboveEveryMode) {
    ShellWindowHarness harness({makeProject(QStringLiteral("Sharma"))});
    int resends = 0;
    ReaderShell& shell = harness.show(pendingAccount(&resends, false));
    VerificationBanner& banner = *shell.banner();
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.y(), 0);
    EXPECT_GE(shell.columns()->mapTo(&shell, QPoint()).y(), banner.height());
    saveScreenshot(*harness.window, QStringLiteral("shell-verification-banner"));

    harness.state->setResearchMode(true);
    EXPECT_TRUE(banner.isVisible()) << "it stays above the research screen";
    harness.state->setResearchMode(false);

    QTest::mouseClick(banner.resendButton(), Qt::LeftButton);
    EXPECT_EQ(resends, 1);
    QTest::mouseClick(banner.checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return banner.stillUnverifiedAlert() != nullptr; }));
    AlertDialog* alert = banner.stillUnverifiedAlert();
    EXPECT_EQ(alert->title(), QStringLiteral("Email not verified yet"));
    EXPECT_EQ(alert->message(), VerificationBanner::stillUnverifiedMessage());
    EXPECT_NE(alert->button(QStringLiteral("Resend link")), nullptr);
    EXPECT_NE(alert->button(QStringLiteral("OK")), nullptr);
    saveScreenshot(*alert, QStringLiteral("shell-still-unverified-alert"));
    QTest::mouseClick(alert->button(QStringLiteral("Resend link")), Qt::LeftButton);
    EXPECT_EQ(resends, 2);
    EXPECT_FALSE(harness.state->alerts()->showStillUnverified());

    // Verified meanwhile: no alert; the new account constants take the banner away.
    ShellAccount verified = pendingAccount(&resends, true);
    harness.state->setAccount(verified);
    QTest::mouseClick(banner.checkButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(harness.state->alerts()->showStillUnverified());
    verified.emailVerificationPending = false;
    harness.state->setAccount(verified);
    QCoreApplication::processEvents();
    EXPECT_FALSE(banner.isVisible());
    EXPECT_EQ(shell.columns()->mapTo(&shell, QPoint()).y(), 0) << "the content starts at the top";
}

TEST(ShellBody, ModesReplaceTheColumnsAndComeBackToTheSameSelection) {
    const LibraryDocument bail = makeDocument(QStringLiteral("Bail application"));
    const LibraryProject sharma = makeProject(QStringLiteral("Sharma"), {bail});
    ShellWindowHarness harness({sharma});
    int syncs = 0;
    int refreshes = 0;
    LibraryRefreshTasks::Operations counting{[&syncs]() -> QCoro::Task<> {
                                                 ++syncs;
                                                 co_return;
                                             },
                                             [&refreshes](QUuid) -> QCoro::Task<> {
                                                 ++refreshes;
                                                 co_return;
                                             }};
    ReaderShell& shell = harness.show(ShellWindowHarness::defaultAccount(), counting);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(refreshes, 1);
    int researchScreens = 0;
    shell.setResearchScreenFactory([&researchScreens] {
        ++researchScreens;
        return new QWidget;
    });

    harness.state->setActsMode(true);
    EXPECT_EQ(shell.mode(), ReaderShell::Mode::Acts);
    EXPECT_FALSE(shell.columns()->isVisible());
    ASSERT_NE(shell.modeScreen(), nullptr);
    saveScreenshot(*harness.window, QStringLiteral("shell-acts-placeholder"));
    harness.state->setResearchMode(true);
    EXPECT_EQ(shell.mode(), ReaderShell::Mode::Research) << "research wins when both are on";
    EXPECT_EQ(researchScreens, 1);
    harness.state->setResearchMode(false);
    EXPECT_EQ(shell.mode(), ReaderShell::Mode::Acts) << "leaving research clears only its flag";
    // The notice's way back.
    auto* back = shell.modeScreen()->findChild<QAbstractButton*>();
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(shell.mode(), ReaderShell::Mode::Library);
    EXPECT_TRUE(shell.columns()->isVisible());
    EXPECT_EQ(harness.state->selectedProject(), sharma.id);
    EXPECT_EQ(harness.state->selectedDocument(), bail.id);
    EXPECT_EQ(shell.readingPane()->paneDocument(), bail.id);

    harness.state->setResearchMode(true);
    EXPECT_EQ(researchScreens, 2) << "entering again starts afresh";
    harness.state->setAppearanceMode(2);
    EXPECT_EQ(syncs, 1) << "neither modes nor appearance restart the library tasks";
    EXPECT_EQ(refreshes, 1);
}

TEST(ShellBody, TheReadingPaneBelongsToOneDocumentOfTheSelectedProject) {
    const LibraryDocument bail = makeDocument(QStringLiteral("Bail application"));
    const LibraryDocument fir = makeDocument(QStringLiteral("FIR"));
    const LibraryProject sharma = makeProject(QStringLiteral("Sharma"), {bail, fir});
    const LibraryProject rao = makeProject(QStringLiteral("Rao"));
    ShellWindowHarness harness({sharma, rao});
    ReaderShell& shell = harness.show();
    QList<QUuid> built;
    shell.setReadingPaneFactory([&built](const LibraryProject&, const LibraryDocument& document, QWidget*) {
        built.append(document.id);
        return new QWidget;
    });
    ReadingPanePlace& place = *shell.readingPane();
    EXPECT_EQ(built, QList<QUuid>{bail.id});
    saveScreenshot(*harness.window, QStringLiteral("shell-with-document"));

    harness.model->createProject(QStringLiteral("Unrelated change of the library"));
    EXPECT_EQ(built, QList<QUuid>{bail.id}) << "the same document keeps its pane";
    harness.state->setSelectedDocument(fir.id);
    EXPECT_EQ(built, (QList<QUuid>{bail.id, fir.id}));

    harness.state->setSelectedProject(rao.id); // the document is not in the selected project
    EXPECT_EQ(place.pane(), nullptr);
    EXPECT_EQ(place.placeholder()->title(), QStringLiteral("Select a document"));
    EXPECT_EQ(place.placeholder()->description(), QStringLiteral("Pick a document to start reading."));
    harness.state->setSelectedProject(std::nullopt);
    EXPECT_EQ(place.pane(), nullptr);
    saveScreenshot(*harness.window, QStringLiteral("shell-nothing-selected"));
}

TEST(ShellBody, TheBriefPanelFloatsOverTheColumnsOnlyWhileShown) {
    const LibraryProject sharma = makeProject(QStringLiteral("Sharma"));
    ShellWindowHarness harness({sharma});
    ReaderShell& shell = harness.show();
    BriefPanel* panel = shell.briefPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), shell.columns()->parentWidget())
        << "over the split view, not a pane of it";
    EXPECT_FALSE(panel->isVisible());
    harness.state->setSelectedProject(sharma.id);
    harness.state->bindings()->setShowBrief(true);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    EXPECT_EQ(panel->geometry().center(), panel->parentWidget()->rect().center());
    saveScreenshot(*harness.window, QStringLiteral("shell-brief"));

    harness.state->setActsMode(true);
    EXPECT_FALSE(panel->isVisible()) << "the panel belongs to the columns";
    EXPECT_TRUE(harness.state->bindings()->showBrief());
    harness.state->setActsMode(false);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    harness.state->setSelectedProject(std::nullopt);
    EXPECT_FALSE(panel->isVisible()) << "no project, no panel";
    harness.state->setSelectedProject(sharma.id);
    ASSERT_TRUE(waitUntil([&] { return panel->modal() != nullptr; }));

    panel->modal()->doneButton()->click();
    EXPECT_FALSE(harness.state->bindings()->showBrief()) << "Done turns showBrief off";
    EXPECT_FALSE(panel->isVisible());
}

TEST(ShellBody, TheDocumentsColumnPlaceTakesItsScreen) {
    ShellWindowHarness harness({makeProject(QStringLiteral("Sharma"))});
    ReaderShell& shell = harness.show();
    EXPECT_EQ(shell.columns()->indexOf(shell.documentsColumn()), 1);
    auto* column = new QWidget;
    shell.setDocumentsColumn(column);
    EXPECT_EQ(shell.documentsColumn(), column);
    EXPECT_EQ(shell.columns()->indexOf(column), 1);
    harness.state->setColumnVisibility(ReaderShellState::ColumnVisibility::DoubleColumn);
    EXPECT_FALSE(shell.sidebar()->isVisible());
    EXPECT_TRUE(column->isVisible());
    harness.state->setColumnVisibility(ReaderShellState::ColumnVisibility::DetailOnly);
    EXPECT_FALSE(column->isVisible());
}

RemoteCase makeCase(qint64 id, std::optional<QString> petitioner, std::optional<QString> respondent,
                    std::optional<QString> cnr, qint64 files) {
    RemoteCase c;
    c.id = id;
    c.petitioner = std::move(petitioner);
    c.respondent = std::move(respondent);
    c.cnr = std::move(cnr);
    c.fileCount = files;
    return c;
}

TEST(CasePicker, ShowsLoadingEmptyOrTheListWithTitlesAndFileCounts) {
    const QList<RemoteCase> cases{
        makeCase(1, QStringLiteral("RAJESH KUMAR SHARMA"), QStringLiteral("STATE OF MAHARASHTRA"),
                 QStringLiteral("MHHC010045672024"), 3),
        makeCase(2, QStringLiteral("A PETITIONER WHOSE NAME IS VERY LONG INDEED AND GOES ON AND ON"),
                 QStringLiteral("THE MUNICIPAL CORPORATION OF GREATER MUMBAI AND OTHERS"), QString(), 1),
        makeCase(42, std::nullopt, std::nullopt, std::nullopt, 0),
    };
    const struct {
        const char* name;
        QList<RemoteCase> cases;
        bool loading;
        CasePickerSheet::Content content;
    } states[] = {
        {"loading", {}, true, CasePickerSheet::Content::Loading},
        {"empty or failed", {}, false, CasePickerSheet::Content::Empty},
        {"list while still loading", cases, true, CasePickerSheet::Content::List},
        {"list", cases, false, CasePickerSheet::Content::List},
    };
    for (const auto& s : states) {
        QList<RemoteCase> chosen;
        CasePickerSheet sheet([&chosen](const RemoteCase& c) { chosen.append(c); });
        sheet.setCases(s.cases, s.loading);
        sheet.show();
        EXPECT_EQ(sheet.content(), s.content) << s.name;
        saveScreenshot(sheet, QStringLiteral("case-picker-") + QString::fromUtf8(s.name).replace(u' ', u'-'));
        if (s.content == CasePickerSheet::Content::Empty) {
            EXPECT_EQ(sheet.emptyView()->title(), QStringLiteral("No cases found"));
            EXPECT_EQ(sheet.emptyView()->description(),
                      QStringLiteral("Cases with documents from your dorvale account appear here."));
        }
    }

    QList<RemoteCase> chosen;
    CasePickerSheet sheet([&chosen](const RemoteCase& c) { chosen.append(c); });
    sheet.setCases(cases, false);
    sheet.show();
    ASSERT_EQ(sheet.list()->count(), 3);
    EXPECT_EQ(sheet.rowTexts(0),
              (QStringList{"Rajesh Kumar Sharma v. State Of Maharashtra", "MHHC010045672024", "3 files"}));
    EXPECT_TRUE(sheet.rowTexts(1)[0].endsWith(QChar(0x2026))) << "a long title is cut after two lines";
    EXPECT_EQ(sheet.rowTexts(1)[1], QString()) << "an empty case number is not shown";
    EXPECT_EQ(sheet.rowTexts(1)[2], QStringLiteral("1 file"));
    EXPECT_EQ(sheet.rowTexts(2), (QStringList{"Case 42", QString(), "0 files"}));
    const QRect second = sheet.list()->visualItemRect(sheet.list()->item(1));
    QTest::mouseClick(sheet.list()->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().id, 2);
    EXPECT_TRUE(sheet.isVisible()) << "the sheet does not close itself";
}

TEST(CasePicker, TheWindowShowsItWhileTheStateAsksAndCancelClosesIt) {
    ShellWindowHarness harness({makeProject(QStringLiteral("Sharma"))});
    ReaderShell& shell = harness.show();
    harness.state->openCasePicker(); // no backend: the list comes back empty
    ASSERT_NE(shell.casePicker(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !harness.state->casePicker()->casesLoading(); }));
    EXPECT_EQ(shell.casePicker()->content(), CasePickerSheet::Content::Empty);
    QTest::mouseClick(shell.casePicker()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(harness.state->casePicker()->showCasePicker());
    EXPECT_EQ(shell.casePicker(), nullptr);
}

} // namespace

// Work that cannot be saved must not go unnoticed: the window says so above its content until a
// retry lands, then the strip goes.
TEST(ShellBody, TheSaveFailureBannerShowsWhileSavesFail) {
    ShellWindowHarness harness;
    harness.model->setAccount(QStringLiteral("u"));
    ReaderShell& shell = harness.show();
    SaveFailureBanner& banner = *shell.saveFailureBanner();
    EXPECT_FALSE(banner.isVisible());

    // A folder in the library file's place makes every write fail.
    const QString libraryFile = harness.env.documentsFile(QStringLiteral("tavrin-library-u.json"));
    ASSERT_TRUE(QDir().mkpath(libraryFile));
    harness.model->createProject(QStringLiteral("Sharma"));
    ASSERT_TRUE(waitUntil([&] { return banner.isVisible(); })) << "once the write has failed";
    EXPECT_EQ(banner.text(), *harness.model->saveFailure());
    EXPECT_GE(shell.columns()->mapTo(&shell, QPoint()).y(), banner.height());
    saveScreenshot(*harness.window, QStringLiteral("shell-save-failure-banner"));

    ASSERT_TRUE(QDir(libraryFile).removeRecursively());
    // The save's retry, the refresh of the project (the first to arrive, so selected) and the project
    // list's next sync.
    EXPECT_EQ(harness.state->selectedProject(), harness.model->projects().first().id);
    ASSERT_TRUE(waitUntil([&] { return harness.env.clock->sleeperCount() == 3; }));
    harness.env.clock->advance(ReaderModel::kSaveRetryDelay);
    ASSERT_TRUE(waitUntil([&] { return !banner.isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.columns()->mapTo(&shell, QPoint()).y(), 0) << "the content starts at the top";
}

namespace {

// Notes and marks that could not be read are never lost unseen: opening the project tells, once,
// that they could not be read and where the damaged files are kept, until the user dismisses it.
TEST(ShellBody, TheDamageBannerTellsWhereTheDamagedFilesAreKept) {
    ShellWindowHarness harness;
    harness.model->setAccount(QStringLiteral("u"));
    ReaderShell& shell = harness.show();
    WorkspaceDamageBanner& banner = *shell.workspaceDamageBanner();
    const LibraryProject project = harness.model->createProject(QStringLiteral("Sharma"));
    const QString snapshot = *harness.model->snapshotPath(project.id);
    {
        QFile file(snapshot);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"objects\":[{\"id\":");
    }
    EXPECT_FALSE(banner.isVisible());

    await(harness.model->workspace(project.id)->load());
    QCoreApplication::processEvents();
    ASSERT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.text(), *harness.model->workspaceDamage());
    EXPECT_TRUE(
        banner.text().startsWith(u"\u201CSharma\u201D: This project's notes and marks could not be read"))
        << banner.text().toStdString();
    const QFileInfo file(snapshot);
    EXPECT_TRUE(banner.text().contains(QDir::toNativeSeparators(file.absolutePath())));
    EXPECT_TRUE(banner.text().contains(file.fileName() + QStringLiteral(".unreadable-")));
    EXPECT_FALSE(QFile::exists(snapshot)) << "kept aside, not in the way of the next save";
    EXPECT_GE(shell.columns()->mapTo(&shell, QPoint()).y(), banner.height());
    saveScreenshot(*harness.window, QStringLiteral("shell-workspace-damage-banner"));

    QTest::mouseClick(banner.dismissButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !banner.isVisible(); }));
    EXPECT_FALSE(harness.model->workspaceDamage());
}

} // namespace
