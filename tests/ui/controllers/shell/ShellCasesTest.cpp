#include "../library/LibraryBackendFixture.h"
#include "shell/ReaderShellState.h"

#include <gtest/gtest.h>

using standin::FaultRule;

namespace {

class ShellCases : public LibraryBackendTest {
protected:
    std::unique_ptr<ReaderShellState> makeState(ReaderModel& m) {
        ReaderShellState::Environment environment;
        environment.settings = env.settings;
        environment.clock = env.clock;
        environment.refreshOperations = LibraryRefreshTasks::Operations{};
        return std::make_unique<ReaderShellState>(&m, ShellAccount{}, std::move(environment));
    }
    qint64 addCase(const QString& name, std::optional<QString> cnr, int files) {
        const qint64 id =
            library().createCase(user(), {name, cnr, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        for (int i = 0; i < files; ++i) {
            standin::CaseFileSeed seed;
            seed.displayName = QStringLiteral("File %1").arg(i + 1);
            library().addCaseFile(user(), id, seed);
        }
        return id;
    }
};

TEST_F(ShellCases, ThePickerLoadsAfreshEachTimeItOpens) {
    addCase(QStringLiteral("Sharma v. State"), QStringLiteral("MHHC010045672024"), 3);
    addCase(QStringLiteral("Rao v. Corporation"), std::nullopt, 1);
    std::unique_ptr<ReaderShellState> state = makeState(*model);

    state->openCasePicker();
    EXPECT_TRUE(state->casePicker()->showCasePicker());
    EXPECT_TRUE(state->casePicker()->casesLoading());
    EXPECT_TRUE(state->casePicker()->availableCases().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !state->casePicker()->casesLoading(); }));
    ASSERT_EQ(state->casePicker()->availableCases().size(), 2);
    EXPECT_EQ(state->casePicker()->availableCases()[0].displayTitle(), QStringLiteral("Sharma v. State"));
    EXPECT_EQ(state->casePicker()->availableCases()[0].fileCount, 3);
    EXPECT_EQ(state->casePicker()->availableCases()[1].cnr, std::nullopt);

    state->dismissCasePicker();
    EXPECT_EQ(state->casePicker()->availableCases().size(), 2)
        << "the last list stays until the next opening";
    faults().add(FaultRule::reply("GET", "/api/reader/cases", 500, "{}"));
    state->openCasePicker();
    EXPECT_TRUE(state->casePicker()->availableCases().isEmpty()) << "never the previous list";
    EXPECT_TRUE(state->casePicker()->casesLoading());
    ASSERT_TRUE(waitUntil([&] { return !state->casePicker()->casesLoading(); }));
    EXPECT_TRUE(state->casePicker()->availableCases().isEmpty()) << "a failed fetch looks like no cases";

    std::unique_ptr<ReaderModel> offline = env.makeModel();
    std::unique_ptr<ReaderShellState> withoutBackend = makeState(*offline);
    withoutBackend->openCasePicker();
    ASSERT_TRUE(waitUntil([&] { return !withoutBackend->casePicker()->casesLoading(); }));
    EXPECT_TRUE(withoutBackend->casePicker()->availableCases().isEmpty());
}

TEST_F(ShellCases, ALinkThatSucceedsOpensTheFirstDocumentOfTheProject) {
    const qint64 caseId = addCase(QStringLiteral("Sharma v. State"), QStringLiteral("MHHC010045672024"), 2);
    const LibraryProject project = makeProject(QStringLiteral("Sharma"));
    loadLibrary({project});
    std::unique_ptr<ReaderShellState> state = makeState(*model);
    state->openCasePicker();
    ASSERT_TRUE(waitUntil([&] { return !state->casePicker()->casesLoading(); }));
    ASSERT_EQ(state->casePicker()->availableCases().size(), 1);
    ASSERT_EQ(state->casePicker()->availableCases()[0].id, caseId);

    state->linkChosenCase(project.id, state->casePicker()->availableCases()[0]);
    EXPECT_FALSE(state->casePicker()->showCasePicker()) << "the sheet closes before the link starts";
    ASSERT_TRUE(waitUntil([&] { return state->selectedDocument().has_value(); }));
    EXPECT_EQ(state->selectedDocument(), model->project(project.id)->documents.first().id);
    EXPECT_EQ(model->project(project.id)->cnr, QStringLiteral("MHHC010045672024"));
    EXPECT_EQ(state->alerts()->linkFailureMessage(), std::nullopt);
    // The refresh also saves the files for offline use; let that finish before the server goes.
    EXPECT_TRUE(waitUntil([&] { return model->downloadingProjects().isEmpty(); }));
}

TEST_F(ShellCases, AFailedActionShowsTheSentenceOfThatVeryCall) {
    const LibraryDocument order = [] {
        LibraryDocument d =
            makeDocument(QStringLiteral("Order"), QUrl("https://f.example/o.pdf"), -1'000'000'005);
        d.folder = LibraryDocument::ordersFolder();
        return d;
    }();
    const LibraryDocument caseFile =
        makeDocument(QStringLiteral("Petition"), QUrl("https://f.example/p.pdf"), 7);
    const LibraryProject project = makeProject(QStringLiteral("Sharma"), {caseFile, order});
    loadLibrary({project});
    std::unique_ptr<ReaderShellState> state = makeState(*model);
    RemoteCase chosen;
    chosen.id = 1;
    chosen.cnr = QStringLiteral("MHHC010045672024");

    // The backend refuses the link: the model's own sentence.
    faults().add(FaultRule::reply("POST", "/api/reader/spaces", 500, "{}"));
    state->linkChosenCase(project.id, chosen);
    ASSERT_TRUE(waitUntil([&] { return state->alerts()->linkFailureMessage().has_value(); }));
    EXPECT_EQ(*state->alerts()->linkFailureMessage(),
              QStringLiteral("Couldn't link the case \u2014 check your connection and try again."));

    // The backend refuses the deletion with its own text.
    faults().add(FaultRule::replyError("DELETE", "/api/case-files/7", 409, QStringLiteral("File is locked")));
    state->alerts()->setDeleteDocCandidate(caseFile);
    state->confirmDocumentDeletion(project.id);
    EXPECT_FALSE(state->alerts()->deleteDocCandidate());
    ASSERT_TRUE(waitUntil([&] { return state->alerts()->deleteFailureMessage().has_value(); }));
    EXPECT_EQ(*state->alerts()->deleteFailureMessage(), QStringLiteral("File is locked"));
    state->alerts()->setDeleteFailureMessage(std::nullopt);

    // A call that fails without a sentence of its own never shows the earlier one.
    ASSERT_TRUE(model->lastActionMessage().has_value());
    state->alerts()->setDeleteDocCandidate(order); // court orders are not deleted, and no sentence says why
    state->confirmDocumentDeletion(project.id);
    ASSERT_TRUE(waitUntil([&] { return state->alerts()->deleteFailureMessage().has_value(); }));
    EXPECT_EQ(*state->alerts()->deleteFailureMessage(), QStringLiteral("Couldn't delete the file."));

    std::unique_ptr<ReaderModel> offline = env.makeModel();
    std::unique_ptr<ReaderShellState> withoutBackend = makeState(*offline);
    withoutBackend->linkChosenCase(project.id, chosen);
    ASSERT_TRUE(waitUntil([&] { return withoutBackend->alerts()->linkFailureMessage().has_value(); }));
    EXPECT_EQ(*withoutBackend->alerts()->linkFailureMessage(), QStringLiteral("Couldn't link the case."));
    EXPECT_EQ(model->project(project.id)->documents.size(), 2) << "nothing was deleted";
}

TEST_F(ShellCases, DeletingTheOpenOrBesideDocumentMovesOffIt) {
    const LibraryDocument first = localPdf(QStringLiteral("First"));
    const LibraryDocument second = localPdf(QStringLiteral("Second"));
    const LibraryDocument third = localPdf(QStringLiteral("Third"));
    const LibraryProject project = makeProject(QStringLiteral("Local"), {first, second, third}, false);
    loadLibrary({project});
    std::unique_ptr<ReaderShellState> state = makeState(*model);
    WorkspaceAnchor anchor;
    anchor.documentId = third.id;
    state->setSelectedDocument(first.id);
    state->setSecondaryDocument(third.id);
    state->setSecondaryNav(PendingNav::make(third.id, anchor));

    state->alerts()->setDeleteDocCandidate(first);
    state->confirmDocumentDeletion(project.id);
    ASSERT_TRUE(waitUntil([&] { return state->selectedDocument() == second.id; }));
    EXPECT_EQ(state->secondaryDocument(), third.id) << "another document beside stays";

    state->alerts()->setDeleteDocCandidate(model->project(project.id)->documents.last());
    state->confirmDocumentDeletion(project.id);
    ASSERT_TRUE(waitUntil([&] { return !state->secondaryDocument(); }));
    EXPECT_FALSE(state->secondaryNav());
    EXPECT_EQ(state->selectedDocument(), second.id);
}

} // namespace
