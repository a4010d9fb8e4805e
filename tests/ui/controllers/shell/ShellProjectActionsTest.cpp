/*
 * Checks how ReaderShellState handles project actions. These cover creating a project through the
 * new-project alert, cancelling it, deleting with confirmation, toggling sync, importing a file
 * while the selection changes, and checking email verification. Most tests build a ShellHarness
 * over a ReaderModel, call the state's methods in the order a user would, and then read the model,
 * the selection and the alert flags. The import test uses the backend fixture instead. Deletion
 * and import finish asynchronously, so those tests wait with waitUntil or processEvents before
 * asserting.
 */
#include "../library/LibraryBackendFixture.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs what is typed with the title expected. Empty or whitespace-only input gives
// "Untitled Project", surrounding spaces are trimmed, and percent placeholders stay as literal
// text.
TEST(ShellProjectActions, CreatingSelectsTheNewProjectWithNoDocument) {
    const struct {
        const char* typed;
        const char* title;
    } cases[] = {{"", "Untitled Project"},
                 {"  \n ", "Untitled Project"},
                 {"  Bail  ", "Bail"},
                 {"%1 v. %2", "%1 v. %2"}};
    for (const auto& c : cases) {
        // Every case starts from a fresh model whose selected project holds a document, so
        // creating must move both the project and the document selection.
        const LibraryProject old = makeProject(QStringLiteral("Old"), {makeDocument(QStringLiteral("A"))});
        ShellHarness shell({old});
        ReaderShellState& state = shell.make();
        // A leftover name is set before beginNewProject so that the following check shows the
        // alert clears it on opening.
        state.alerts()->setNewProjectName(QStringLiteral("left over"));
        state.beginNewProject();
        EXPECT_TRUE(state.alerts()->showNewProject());
        EXPECT_EQ(state.alerts()->newProjectName(), QString()) << "the alert opens with an empty field";
        state.alerts()->setNewProjectName(QString::fromUtf8(c.typed));
        state.createProject();

        // The new project is expected at the front of the model's list, which is where this takes
        // it from.
        const LibraryProject created = shell.model->projects().first();
        EXPECT_EQ(created.title, QString::fromUtf8(c.title)) << c.typed;
        EXPECT_EQ(state.selectedProject(), created.id) << c.typed;
        // The new project has no documents, so no document may stay selected from the old one.
        EXPECT_EQ(state.selectedDocument(), std::nullopt) << c.typed;
        EXPECT_EQ(state.alerts()->newProjectName(), QString());
        EXPECT_FALSE(state.alerts()->showNewProject());
    }
}

// Cancelling must hide the alert, clear the typed name and leave the model with no project.
TEST(ShellProjectActions, CancellingTheNewProjectAlertCreatesNothing) {
    ShellHarness shell;
    ReaderShellState& state = shell.make();
    state.beginNewProject();
    state.alerts()->setNewProjectName(QStringLiteral("Rao"));
    state.cancelNewProject();
    EXPECT_FALSE(state.alerts()->showNewProject());
    EXPECT_EQ(state.alerts()->newProjectName(), QString());
    EXPECT_TRUE(shell.model->projects().isEmpty());
}

// Each row gives the projects loaded, the selected and deleted ids, and the expected selection.
// For example, deleting the selected Sharma from {Sharma, Rao} moves the selection to Rao and to
// its only document, doc. Deleting Sharma while Rao is selected leaves Rao and doc untouched.
TEST(ShellProjectActions, DeletingMovesTheSelectionOnlyOffTheDeletedProject) {
    const LibraryDocument doc = makeDocument(QStringLiteral("Order"));
    const LibraryProject sharma = makeProject(QStringLiteral("Sharma"), {makeDocument(QStringLiteral("A"))});
    const LibraryProject rao = makeProject(QStringLiteral("Rao"), {doc});
    const LibraryProject emptyProject = makeProject(QStringLiteral("Empty"));
    const struct {
        const char* name;
        QList<LibraryProject> projects;
        QUuid selected;
        QUuid deleted;
        std::optional<QUuid> project;
        std::optional<QUuid> document;
    } cases[] = {
        {"selected, next has documents", {sharma, rao}, sharma.id, sharma.id, rao.id, doc.id},
        {"selected, next is empty",
         {sharma, emptyProject},
         sharma.id,
         sharma.id,
         emptyProject.id,
         std::nullopt},
        {"selected, none left", {sharma}, sharma.id, sharma.id, std::nullopt, std::nullopt},
        {"another project", {sharma, rao}, rao.id, sharma.id, rao.id, doc.id},
    };
    for (const auto& c : cases) {
        ShellHarness shell(c.projects);
        ReaderShellState& state = shell.make();
        // The selected project's first document is selected too, or none when the project is
        // empty, as the initial selection would do.
        state.setSelectedProject(c.selected);
        const QList<LibraryDocument> documents = shell.model->project(c.selected)->documents;
        state.setSelectedDocument(documents.isEmpty() ? std::nullopt
                                                      : std::optional<QUuid>(documents.first().id));
        // Asking only records the candidate; nothing is removed until confirmDeleteProject.
        state.askToDeleteProject(*shell.model->project(c.deleted));
        ASSERT_TRUE(state.alerts()->deleteCandidate()) << c.name;
        state.confirmDeleteProject();
        EXPECT_FALSE(state.alerts()->deleteCandidate()) << c.name << ": cleared before the work starts";
        // Deletion runs asynchronously, so the selection is checked only once the model no longer
        // has the project.
        ASSERT_TRUE(waitUntil([&] { return !shell.model->project(c.deleted); })) << c.name;
        EXPECT_EQ(state.selectedProject(), c.project) << c.name;
        EXPECT_EQ(state.selectedDocument(), c.document) << c.name;
    }
}

// After cancelDeleteProject there is no candidate left for the later confirm to act on.
TEST(ShellProjectActions, CancellingADeletionKeepsTheProject) {
    const LibraryProject sharma = makeProject(QStringLiteral("Sharma"));
    ShellHarness shell({sharma});
    ReaderShellState& state = shell.make();
    state.askToDeleteProject(sharma);
    state.cancelDeleteProject();
    state.confirmDeleteProject(); // a late "Delete" without a candidate does nothing
    // Pending events are run so that any deletion work queued by the late confirm would have taken
    // effect before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.model->projects().size(), 1);
}

// toggleSync sets the opposite of the syncEnabled in the row it is given. The second call
// therefore passes the model's refreshed row, not the stale local one, to turn syncing back off.
TEST(ShellProjectActions, TheSyncEntryTurnsSyncingToTheOppositeOfTheRow) {
    const LibraryProject local = makeProject(QStringLiteral("Local"), {}, false);
    ShellHarness shell({local});
    ReaderShellState& state = shell.make();
    state.toggleSync(local);
    EXPECT_TRUE(shell.model->project(local.id)->syncEnabled);
    state.toggleSync(*shell.model->project(local.id));
    EXPECT_FALSE(shell.model->project(local.id)->syncEnabled);
}

// Converted files wait for the backend, so the selection can change while an import runs.
class ShellImportTest : public LibraryBackendTest {
protected:
    // Writes a minimal RTF file under the picked directory and returns its path. Each call
    // overwrites the same file name.
    QString pickedRtf() {
        const QString path = picked.filePath(QStringLiteral("Rejection order.rtf"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("{\\rtf1\\ansi The application is rejected.}");
        return path;
    }
    // Builds a state over the fixture's backend model with empty refresh Operations. Unlike
    // ShellHarness::make, it sets no appearance.
    std::unique_ptr<ReaderShellState> makeState() {
        ReaderShellState::Environment environment;
        environment.settings = env.settings;
        environment.clock = env.clock;
        environment.refreshOperations = LibraryRefreshTasks::Operations{};
        return std::make_unique<ReaderShellState>(model.get(), ShellAccount{}, std::move(environment));
    }
    // Holds the picked file for the length of a test.
    QTemporaryDir picked;
};

// Rows give the selection at pick time, what changes while the import runs, the project the file
// lands in, and the expected selection. Picking with nothing selected lands in
// ReaderModel::importedProjectId. When another project is selected meanwhile, the file still lands
// where it was picked but no document gets selected. Clearing the selection meanwhile leaves both
// the landing project and the new document selected.
TEST_F(ShellImportTest, TheImportedDocumentIsSelectedOnlyWhereItsProjectIsSelected) {
    const LibraryProject sharma = makeProject(QStringLiteral("Sharma"), {}, false);
    const LibraryProject rao = makeProject(QStringLiteral("Rao"), {}, false);
    enum class During { Nothing, SelectOther, ClearSelection };
    const struct {
        const char* name;
        std::optional<QUuid> selectedAtPick;
        During during;
        QUuid landsIn;
        std::optional<QUuid> project;
        bool newDocumentSelected;
    } cases[] = {
        {"picked into the selected project", sharma.id, During::Nothing, sharma.id, sharma.id, true},
        {"picked with nothing selected", std::nullopt, During::Nothing, ReaderModel::importedProjectId,
         ReaderModel::importedProjectId, true},
        {"another project selected meanwhile", sharma.id, During::SelectOther, sharma.id, rao.id, false},
        {"a project selected meanwhile, none at pick", std::nullopt, During::SelectOther,
         ReaderModel::importedProjectId, rao.id, false},
        {"selection cleared meanwhile", sharma.id, During::ClearSelection, sharma.id, sharma.id, true},
    };
    for (const auto& c : cases) {
        // The library is reloaded for every case; the cleanup at the end of the loop removes the
        // imported project and the recorded requests so that the next case starts alike.
        loadLibrary({sharma, rao});
        std::unique_ptr<ReaderShellState> state = makeState();
        state->setSelectedProject(c.selectedAtPick);
        state->setSelectedDocument(std::nullopt);
        state->importFile(QUrl::fromLocalFile(pickedRtf()));
        if (c.during == During::SelectOther)
            state->setSelectedProject(rao.id);
        if (c.during == During::ClearSelection)
            state->setSelectedProject(std::nullopt);
        // Waits until the landing project holds a document, then runs events so the state's
        // reaction to the finished import happens before the checks.
        ASSERT_TRUE(waitUntil([&] {
            const auto home = model->project(c.landsIn);
            return home && !home->documents.isEmpty();
        })) << c.name;
        QCoreApplication::processEvents();
        // The last document in the landing project is taken as the one just imported.
        const QUuid created = model->project(c.landsIn)->documents.last().id;
        EXPECT_EQ(state->selectedProject(), c.project) << c.name;
        const std::optional<QUuid> expected =
            c.newDocumentSelected ? std::optional<QUuid>(created) : std::nullopt;
        EXPECT_EQ(state->selectedDocument(), expected) << c.name << ": never a document of another project";
        model->removeProjectLocally(ReaderModel::importedProjectId);
        server().clearRequests();
    }
}

// The still-unverified alert shows only when the check action answers false. With no check action
// there is neither a call nor an alert. Resending is counted separately in every case.
TEST(ShellVerification, TheCheckPresentsTheAlertOnlyWhileStillUnverified) {
    const struct {
        const char* name;
        std::optional<bool> answer; // none: no check action
        bool alert;
    } cases[] = {
        {"still unverified", false, true}, {"verified", true, false}, {"no action", std::nullopt, false}};
    for (const auto& c : cases) {
        ShellHarness shell;
        ShellAccount account;
        account.emailVerificationPending = true;
        int checks = 0;
        if (c.answer) {
            // Counts each call and returns a coroutine that yields the case's answer at once.
            account.onCheckVerification = [&checks, answer = *c.answer]() -> QCoro::Task<bool> {
                ++checks;
                return [](bool value) -> QCoro::Task<bool> {
                    co_return value;
                }(answer);
            };
        }
        int resends = 0;
        account.onResendVerification = [&resends] {
            ++resends;
        };
        ReaderShellState& state = shell.make(account);
        state.checkVerification();
        // Lets the check's coroutine finish before the alert is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(state.alerts()->showStillUnverified(), c.alert) << c.name;
        EXPECT_EQ(checks, c.answer ? 1 : 0) << c.name;
        // Resend runs whatever the check answered, so every case expects exactly one resend.
        state.resendVerification();
        EXPECT_EQ(resends, 1) << c.name;
    }
}

} // namespace
