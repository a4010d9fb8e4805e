/*
 * Tests how ReaderModel hands out one WorkspaceController per project id. It covers whether that
 * controller syncs remotely, when it registers its space with the backend and under which title,
 * and which clock stamps its edits. It also covers where its snapshot file lives for each account.
 * LibraryBackendTest supplies the model, the environment, a backend whose requests the tests can
 * count, and the loadLibrary, await and waitUntil helpers.
 */
#include "LibraryBackendFixture.h"
#include "workspace/WorkspaceController.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Adds nothing to LibraryBackendTest; it only gives these tests their own suite name.
class LibraryWorkspace : public LibraryBackendTest {};

// isRemote follows ReaderModel::canSync, but only for projects in the loaded library and only on a
// model with a backend. Case E is empty and syncing, which would be remote, yet it stays local
// because it is never loaded.
TEST_F(LibraryWorkspace, TransportFollowsCanSync) {
    const LibraryDocument link = makeDocument(QStringLiteral("l"), QUrl("https://f.example/l.pdf"));
    LibraryProject demo = makeProject(QStringLiteral("Demo"), {link});
    // The demonstration id alone makes this case local: its one document with a URL would
    // otherwise make it syncable.
    demo.id = ReaderModel::demoProjectId;
    struct Case {
        const char* name;
        LibraryProject project;
        bool inLibrary;
        bool remote;
    };
    const Case cases[] = {
        {"syncing, no documents", makeProject("A"), true, true},
        {"syncing, a document with a URL", makeProject("B", {makeDocument("x"), link}), true, true},
        {"no document with a URL",
         makeProject("C", {makeDocument("x"), makeDocument("y"), makeDocument("z")}), true, false},
        {"syncing off", makeProject("D", {link}, false), true, false},
        {"demonstration project", demo, true, false},
        {"not in the library", makeProject("E"), false, false},
    };
    // Only cases flagged inLibrary are loaded, so the model is later asked for case E's id without
    // knowing that project.
    QList<LibraryProject> library;
    for (const Case& c : cases) {
        if (c.inLibrary)
            library.append(c.project);
    }
    loadLibrary(library);
    // A second model from the same environment that is only given an account and no backend, used
    // as the control whose workspaces are all local.
    auto withoutBackend = env.makeModel();
    withoutBackend->setAccount(user());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first call makes the controller and later calls return the same pointer; both
        // projectId and spaceId equal the project id.
        const auto controller = model->workspace(c.project.id);
        EXPECT_EQ(controller->isRemote(), c.remote);
        EXPECT_EQ(controller->projectId(), c.project.id);
        EXPECT_EQ(controller->spaceId(), c.project.id);
        EXPECT_EQ(model->workspace(c.project.id), controller) << "made once";
        EXPECT_FALSE(withoutBackend->workspace(c.project.id)->isRemote()) << "no backend: always local";
    }
    // Every case leaves one controller behind, the unloaded one included, so the count is the six
    // cases.
    EXPECT_EQ(model->workspaces().size(), int(std::size(cases)));
}

TEST_F(LibraryWorkspace, ProvisionsOnceUnderTheTitleAtCreation) {
    LibraryProject project = makeProject(QStringLiteral("Original title"));
    loadLibrary({project});
    // The controller is made while the title is still "Original title", and that is the name it
    // registers below.
    const auto controller = model->workspace(project.id);
    // The project is renamed afterwards (read back from its file); the controller a view still holds
    // registers the title it was made with.
    project.title = QStringLiteral("Renamed");
    // After this reload, workspace() hands out a new controller for the same id, as the check on
    // rebuilt shows, while the old one stays usable by whoever holds it.
    loadLibrary({project});

    // The first load provisions the space: one POST to spaces, then a sync.
    await(controller->load());
    ASSERT_TRUE(waitUntil([&] { return controller->didProvision(); }));
    ASSERT_TRUE(waitUntil([&] { return countOf("POST", "/api/reader/sync") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !controller->engine()->isSyncing(); }));
    // A second load after the first sync has ended syncs again (count two) but does not register
    // again.
    await(controller->load());
    ASSERT_TRUE(waitUntil([&] { return countOf("POST", "/api/reader/sync") == 2; }));
    auto registrations = requestsTo("POST", "/api/reader/spaces");
    ASSERT_EQ(registrations.size(), 1u) << "once per controller";
    // The registration body holds exactly the project id as UUID text and the title the controller
    // was made with.
    EXPECT_EQ(QJsonDocument::fromJson(registrations[0].body).object(),
              (QJsonObject{{"id", uuidText(project.id)}, {"name", QStringLiteral("Original title")}}));

    // Registration is per controller, not per project: the rebuilt controller registers a second
    // time, now with the renamed title.
    const auto rebuilt = model->workspace(project.id);
    ASSERT_NE(rebuilt, controller);
    await(rebuilt->load());
    ASSERT_TRUE(waitUntil([&] { return rebuilt->didProvision(); }));
    registrations = requestsTo("POST", "/api/reader/spaces");
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(QJsonDocument::fromJson(registrations[1].body).object().value("name").toString(),
              QStringLiteral("Renamed"));
}

// A synced workspace stamps edits on the model's clock brought to the backend's by the sync replies:
// here the model's clock is ten minutes slow.
TEST_F(LibraryWorkspace, EditsAreStampedOnTheBackendsTime) {
    // The model's clock is set 600 s behind the backend's.
    env.clock->set(server().context().now().addSecs(-600));
    LibraryProject project = makeProject(QStringLiteral("Matter"));
    loadLibrary({project});
    const auto controller = model->workspace(project.id);
    // The sync replies carry the backend's time, which brings the controller's clock into line
    // with it before any edit.
    await(controller->sync());
    ASSERT_TRUE(controller->didProvision());
    const WorkspaceObject note = await(controller->addNote(QStringLiteral("n"), CanvasRect{0, 0, 10, 10}));
    // The note's stamp is within 2 s of the backend's time and more than 60 s from the local
    // clock, which is 600 s off.
    EXPECT_LE(std::abs(note.updatedAt.secsTo(server().context().now())), 2);
    EXPECT_GT(std::abs(note.updatedAt.secsTo(env.clock->now())), 60);
}

TEST_F(LibraryWorkspace, SnapshotFileCarriesTheAccountKey) {
    const LibraryProject project = makeProject(QStringLiteral("P"));
    loadLibrary({project});
    const auto first = model->workspace(project.id);
    // The snapshot file name joins the account key and the project UUID text.
    EXPECT_EQ(model->snapshotPath(project.id),
              env.documentsFile("tavrin-ws-advocate-1-" + uuidText(project.id) + ".json"));
    // Changing the account drops every cached controller, so the next lookup makes a fresh one.
    model->setAccount(QStringLiteral("other/user"));
    EXPECT_TRUE(model->workspaces().isEmpty());
    const auto second = model->workspace(project.id);
    EXPECT_NE(second, first);
    // The account "other/user" shows up in the file name as "other_user", so the slash never
    // reaches the path.
    EXPECT_EQ(model->snapshotPath(project.id),
              env.documentsFile("tavrin-ws-other_user-" + uuidText(project.id) + ".json"));
    EXPECT_NE(second->store(), first->store()) << "another account, another file";
    // Removing a project locally also removes its controller from workspaces().
    model->removeProjectLocally(project.id);
    EXPECT_FALSE(model->workspaces().contains(project.id));
}

TEST_F(LibraryWorkspace, NoDocumentsFolderKeepsTheWorkspaceInMemory) {
    // An environment whose first member is std::nullopt has no documents folder: there is then no
    // snapshot path and no library file path, yet projects and workspaces still work in memory.
    ReaderModel model(ReaderModel::Environment{std::nullopt, env.settings, env.clock});
    model.setAccount(user());
    EXPECT_FALSE(model.snapshotPath(QUuid::createUuid()));
    const LibraryProject created = model.createProject(QStringLiteral("P"));
    EXPECT_TRUE(model.workspace(created.id));
    EXPECT_FALSE(model.libraryFilePath());
}

} // namespace
