#include "../library/LibraryBackendFixture.h"
#include "research/ResearchController.h"

#include <gtest/gtest.h>

namespace {

class ResearchSaveToLibrary : public LibraryBackendTest {};

// The whole road: a judgment found and saved from research shows up among the project's documents
// at the next refresh, as the shell's onSaved asks for.
TEST_F(ResearchSaveToLibrary, ASavedJudgmentIsListedAfterTheNextRefresh) {
    standin::SpaceSeed seed;
    seed.name = QStringLiteral("Matter");
    const QUuid spaceId = QUuid::fromString(library().createSpace(user(), seed));
    await(model->syncLibrary());
    ASSERT_TRUE(model->project(spaceId));
    ASSERT_TRUE(model->backendContext());

    auto research = ResearchController::create(*model->backendContext(), spaceId, QStringLiteral("Matter"));
    research->setScope(ResearchController::Scope::SC);
    await(research->search(QStringLiteral("environmental clearance")));
    ASSERT_FALSE(research->results().isEmpty());
    await(research->select(research->results().first()));
    ASSERT_TRUE(research->detail());
    ASSERT_TRUE(await(research->save()));

    await(model->loadRemoteDocuments(spaceId));
    const auto project = model->project(spaceId);
    ASSERT_TRUE(project);
    QStringList titles;
    for (const LibraryDocument& document : project->documents)
        titles.append(document.title);
    EXPECT_TRUE(titles.contains(QStringLiteral("Gram Panchayat Sonegaon v. Vidarbha Minerals Ltd.")))
        << titles.join(u'|').toStdString();
}

} // namespace
