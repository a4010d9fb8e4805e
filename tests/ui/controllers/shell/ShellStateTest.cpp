/*
 * Checks ReaderShellState's own view state. This covers the initial selection for loaded and
 * later-arriving projects, the defaults, what setAccount keeps and drops, navigation request
 * tokens, and the appearance toggle backed by the appearanceMode setting. It also checks
 * ShellTexts' helpers, which fill in names and counts. Each test makes a fresh ShellHarness, may
 * seed settings before make(), and reads the state back.
 */
#include "ShellTestSupport.h"
#include "shell/AppearanceToggleLook.h"
#include "shell/ShellTexts.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Only the first project is looked at. When it is empty, no document is selected, even if a later
// project has documents.
TEST(ShellState, InitialSelectionTakesTheFirstProjectAndOnlyItsFirstDocument) {
    const LibraryDocument first = makeDocument(QStringLiteral("Bail application"));
    const LibraryDocument second = makeDocument(QStringLiteral("FIR"));
    const LibraryProject withDocuments = makeProject(QStringLiteral("Sharma"), {first, second});
    const LibraryProject empty = makeProject(QStringLiteral("Rao"));
    const struct {
        const char* name;
        QList<LibraryProject> projects;
        std::optional<QUuid> project;
        std::optional<QUuid> document;
    } cases[] = {
        {"no project", {}, std::nullopt, std::nullopt},
        {"first project with documents", {withDocuments, empty}, withDocuments.id, first.id},
        {"first project empty, a later one not", {empty, withDocuments}, empty.id, std::nullopt},
    };
    for (const auto& c : cases) {
        ShellHarness shell(c.projects);
        ReaderShellState& state = shell.make();
        EXPECT_EQ(state.selectedProject(), c.project) << c.name;
        EXPECT_EQ(state.selectedDocument(), c.document) << c.name;
    }
}

// The first project created after the state exists is selected once. After the user clears the
// selection, a further arrival selects nothing.
TEST(ShellState, ProjectsArrivingAfterTheWindowGetTheInitialSelectionOnce) {
    ShellHarness arriving;
    ReaderShellState& state = arriving.make();
    ASSERT_EQ(state.selectedProject(), std::nullopt);
    const LibraryProject sharma = arriving.model->createProject(QStringLiteral("Sharma"));
    EXPECT_EQ(state.selectedProject(), sharma.id);
    EXPECT_EQ(state.selectedDocument(), std::nullopt);
    state.setSelectedProject(std::nullopt);
    arriving.model->createProject(QStringLiteral("Rao"));
    EXPECT_EQ(state.selectedProject(), std::nullopt) << "only the first arrival selects";

    ShellHarness chosen;
    ReaderShellState& user = chosen.make();
    // An id that belongs to no project still counts as the user's choice and blocks the initial
    // selection.
    const QUuid elsewhere = QUuid::createUuid();
    user.setSelectedProject(elsewhere);
    chosen.model->createProject(QStringLiteral("Sharma"));
    EXPECT_EQ(user.selectedProject(), elsewhere) << "a choice the user made stays";
}

// Defaults are appearance mode 0, orders expanded and all columns shown, with every listed flag
// off. There is also no pending navigation, secondary document, delete candidate or failure
// message.
TEST(ShellState, StartsWithItsDefaults) {
    ShellHarness shell;
    ReaderShellState& state = shell.make();
    EXPECT_EQ(state.appearanceMode(), 0);
    EXPECT_TRUE(state.ordersExpanded());
    EXPECT_EQ(state.columnVisibility(), ReaderShellState::ColumnVisibility::All);
    for (bool flag :
         {state.alerts()->showImporter(), state.bindings()->showNotes(), state.bindings()->showBrief(),
          state.alerts()->showNewProject(), state.researchMode(), state.actsMode(),
          state.alerts()->showDeleteAccount(), state.casePicker()->showCasePicker(),
          state.casePicker()->casesLoading(), state.alerts()->showStillUnverified()})
        EXPECT_FALSE(flag);
    EXPECT_FALSE(state.pendingNav() || state.secondaryDocument() || state.alerts()->deleteCandidate() ||
                 state.alerts()->deleteFailureMessage() || state.alerts()->linkFailureMessage());
}

// setAccount replaces the account but keeps the selection and research mode. The still-unverified
// alert closes once verification is no longer pending.
TEST(ShellState, NewAccountConstantsKeepTheViewState) {
    const LibraryProject project = makeProject(QStringLiteral("Sharma"), {makeDocument(QStringLiteral("A"))});
    const LibraryProject other = makeProject(QStringLiteral("Rao"));
    ShellHarness shell({project, other});
    ShellAccount account;
    account.accountLabel = QStringLiteral("old@example.in");
    account.emailVerificationPending = true;
    ReaderShellState& state = shell.make(account);
    state.setSelectedProject(other.id);
    state.setResearchMode(true);
    state.alerts()->setShowStillUnverified(true);

    account.accountLabel = QStringLiteral("new@example.in");
    account.emailVerificationPending = false;
    state.setAccount(account);
    EXPECT_EQ(state.account().accountLabel, QStringLiteral("new@example.in"));
    EXPECT_EQ(state.selectedProject(), other.id) << "the initial selection is not applied again";
    EXPECT_TRUE(state.researchMode());
    EXPECT_FALSE(state.alerts()->showStillUnverified()) << "the alert goes with the banner";
}

// Each PendingNav::make call gets a fresh token. Two requests to the same anchor therefore compare
// unequal, so a repeated request still counts as new.
TEST(ShellState, EveryNavigationRequestIsNew) {
    WorkspaceAnchor anchor;
    anchor.documentId = QUuid::createUuid();
    anchor.pageIndex = 3;
    const PendingNav first = PendingNav::make(anchor.documentId, anchor);
    const PendingNav second = PendingNav::make(anchor.documentId, anchor);
    EXPECT_EQ(first.anchor, second.anchor);
    EXPECT_NE(first.token, second.token);
    EXPECT_NE(first, second);
}

// Maps each stored mode to the toggle's look and to the mode after one click: 0 shows the
// follow-system look and goes to 2, 1 goes to 2, and 2 goes to 1. Out-of-range values 3 and -1
// look like 0 and also go to 2, but keep the follow-system entry enabled, which only 0 disables.
// followSystemAppearance returns every case to 0.
TEST(ShellState, AppearanceToggleFollowsTheStoredMode) {
    const struct {
        int stored;
        const char* image;
        const char* help;
        const char* accessible;
        int afterClick;
        bool followSystemEnabled;
    } cases[] = {
        {0, "circle.lefthalf.filled", "Following the system \u2014 click for dark",
         "Switch to dark appearance", 2, false},
        {1, "moon", "Switch to dark", "Switch to dark appearance", 2, true},
        {2, "sun.max", "Switch to light", "Switch to light appearance", 1, true},
        {3, "circle.lefthalf.filled", "Following the system \u2014 click for dark",
         "Switch to dark appearance", 2, true},
        {-1, "circle.lefthalf.filled", "Following the system \u2014 click for dark",
         "Switch to dark appearance", 2, true},
    };
    for (const auto& c : cases) {
        ShellHarness shell;
        // Written before make() so the state reads it when constructed.
        shell.env.settings->setValue(QStringLiteral("appearanceMode"), c.stored);
        ReaderShellState& state = shell.make();
        const AppearanceToggleLook look = AppearanceToggleLook::forMode(state.appearanceMode());
        EXPECT_EQ(look.systemImage, QString::fromUtf8(c.image)) << c.stored;
        EXPECT_EQ(look.helpText, QString::fromUtf8(c.help)) << c.stored;
        EXPECT_EQ(look.accessibleName, QString::fromUtf8(c.accessible)) << c.stored;
        EXPECT_EQ(look.followSystemEnabled, c.followSystemEnabled) << c.stored;

        // The click must reach the window through the AppearanceSetting, seen here as exactly one
        // valueChanged.
        QSignalSpy applied(shell.appearance.get(), &AppearanceSetting::valueChanged);
        state.toggleAppearance();
        EXPECT_EQ(shell.env.settings->value(QStringLiteral("appearanceMode")).toInt(), c.afterClick)
            << c.stored;
        EXPECT_EQ(applied.count(), 1) << "the window hears of the change through the setting";
        state.followSystemAppearance();
        EXPECT_EQ(state.appearanceMode(), 0);
    }
}

// deleteProjectTitle puts the name in unchanged, leaving percent placeholders unexpanded and an
// empty name as empty quotes. fileCount uses the singular only for 1; 0 is plural.
TEST(ShellState, TextsWithDataKeepTheDataAsItIs) {
    EXPECT_EQ(ShellTexts::deleteProjectTitle(QStringLiteral("Bail")),
              QStringLiteral("Delete \u201CBail\u201D?"));
    EXPECT_EQ(ShellTexts::deleteProjectTitle(QStringLiteral("%2 v. %1")),
              QStringLiteral("Delete \u201C%2 v. %1\u201D?"));
    EXPECT_EQ(ShellTexts::deleteProjectTitle(QString()), QStringLiteral("Delete \u201C\u201D?"));
    const struct {
        qint64 count;
        const char* text;
    } counts[] = {{0, "0 files"}, {1, "1 file"}, {2, "2 files"}, {12, "12 files"}};
    for (const auto& c : counts)
        EXPECT_EQ(ShellTexts::fileCount(c.count), QString::fromUtf8(c.text));
}

} // namespace
