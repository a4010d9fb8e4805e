#include "../library/LibraryBackendFixture.h"
#include "StatuteFixtures.h"
#include "acts/ActsScreenState.h"

#include <gtest/gtest.h>

namespace {

// The whole road of "Save to project": the section goes to the backend, and the refresh that the
// host runs on success lists it in the project's documents.
class ActsSaveIntoProject : public LibraryBackendTest {};

TEST_F(ActsSaveIntoProject, ASavedSectionIsListedAfterTheRefresh) {
    const LibraryProject project = makeProject(QStringLiteral("Sharma v. State"));
    loadLibrary({project});
    library().createSpace(user(), {uuidText(project.id), QStringLiteral("Sharma v. State"), std::nullopt,
                                   std::nullopt, std::nullopt});
    const std::optional<BackendContext> context = model->backendContext();
    ASSERT_TRUE(context);

    ActsScreenOptions options;
    options.saveTargetProject = project.id;
    options.showSaveAction = true;
    bool refreshed = false;
    options.onDidSave = [this, id = project.id, &refreshed] {
        [](ReaderModel* m, QUuid projectId, bool* done) -> QCoro::Task<> {
            co_await m->loadRemoteDocuments(projectId);
            *done = true;
        }(model.get(), id, &refreshed);
    };
    ActsScreenState state(std::make_shared<ActsController>(*context), std::move(options));
    state.controller().setScope(ActsController::Scope::All);
    state.setQuery(QStringLiteral("dowry death"));
    state.runSearch();
    ASSERT_TRUE(waitUntil([&] { return !state.controller().searching(); }));
    ASSERT_FALSE(state.controller().results().isEmpty());
    state.openHit(state.controller().results().first());
    ASSERT_TRUE(waitUntil([&] { return state.controller().currentSection().has_value(); }));
    EXPECT_EQ(state.controller().currentSection()->sectionNo, "304B");

    state.saveToProject();
    ASSERT_TRUE(waitUntil([&] { return refreshed; }));
    EXPECT_EQ(state.copied(), ActsScreenState::kSaved);
    const std::optional<LibraryProject> saved = model->project(project.id);
    ASSERT_TRUE(saved);
    const QList<LibraryDocument>& documents = saved->documents;
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents.first().title, "s. 304B, Indian Penal Code");
    // The refresh also saves the new file for offline use; let that finish before the server goes.
    EXPECT_TRUE(waitUntil([&] { return model->downloadingProjects().isEmpty(); }));
}

} // namespace
