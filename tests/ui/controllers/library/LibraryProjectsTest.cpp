#include "LibraryBackendFixture.h"
#include "workspace/WorkspaceController.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using standin::FaultRule;

namespace {

class LibraryProjects : public LibraryBackendTest {
protected:
    QString createSpace(const std::optional<QString>& name, const std::optional<QString>& cnr = std::nullopt,
                        const std::optional<QString>& caseRef = std::nullopt, const QString& id = QString()) {
        return library().createSpace(user(), {id, name, std::nullopt, cnr, caseRef});
    }
    static QJsonObject jsonOf(const standin::RecordedRequest& request) {
        return QJsonDocument::fromJson(request.body).object();
    }
};

TEST_F(LibraryProjects, ListFollowsTheBackendSpaces) {
    const LibraryDocument link = makeDocument(QStringLiteral("link"), QUrl("https://files.example/l.pdf"));
    const LibraryProject knownBare = makeProject(QStringLiteral("Known bare"));
    const LibraryProject knownLinked =
        makeProject(QStringLiteral("Known linked"), {}, true, QStringLiteral("MINE"));
    const LibraryProject deletedThere = makeProject(QStringLiteral("Deleted there"));
    const LibraryProject unknownSyncing = makeProject(QStringLiteral("Only here"), {link});
    const LibraryProject unknownOff = makeProject(QStringLiteral("Off"), {}, false);
    const LibraryProject unknownNoLinks =
        makeProject(QStringLiteral("No links"), {makeDocument(QStringLiteral("x"))});
    LibraryProject demo = makeProject(QStringLiteral("Demo"));
    demo.id = ReaderModel::demoProjectId;
    createSpace(QStringLiteral("renamed there"), QStringLiteral("C3"), std::nullopt, uuidText(knownBare.id));
    createSpace(QStringLiteral("Known linked"), QStringLiteral("C4"), std::nullopt, uuidText(knownLinked.id));
    createSpace(QStringLiteral("Deleted there"), std::nullopt, std::nullopt, uuidText(deletedThere.id));
    library().deleteSpace(user(), uuidText(deletedThere.id));
    const QUuid unnamed = QUuid::fromString(createSpace(std::nullopt));
    const QUuid byCaseRef =
        QUuid::fromString(createSpace(QStringLiteral("Ref only"), std::nullopt, QStringLiteral("CR-9")));
    library().createSpace(QStringLiteral("someone-else"),
                          {QString(), QStringLiteral("Not mine"), std::nullopt, std::nullopt, std::nullopt});
    loadLibrary({knownBare, knownLinked, deletedThere, unknownSyncing, unknownOff, unknownNoLinks, demo});
    env.writeFile(
        QStringLiteral("tavrin-ws-advocate-1-") + uuidText(deletedThere.id) + QStringLiteral(".json"), "{}");

    await(model->syncLibrary());

    QStringList titles;
    for (const LibraryProject& p : model->projects())
        titles.append(p.title);
    EXPECT_EQ(titles, (QStringList{"Known bare", "Known linked", "Only here", "Off", "No links", "Demo",
                                   "Workspace", "Ref only"}))
        << "known titles kept, the deleted one gone, new spaces last";
    EXPECT_FALSE(env.exists(QStringLiteral("tavrin-ws-advocate-1-") + uuidText(deletedThere.id) + ".json"));
    EXPECT_EQ(model->project(knownBare.id)->cnr, QStringLiteral("C3"));
    EXPECT_EQ(model->project(knownLinked.id)->cnr, QStringLiteral("MINE"));
    EXPECT_EQ(model->project(byCaseRef)->cnr, QStringLiteral("CR-9"));
    EXPECT_FALSE(model->project(unnamed)->cnr);
    EXPECT_TRUE(model->project(unnamed)->syncEnabled);

    const auto registrations = requestsTo("POST", "/api/reader/spaces");
    ASSERT_EQ(registrations.size(), 1u) << "only the syncing project the backend does not know";
    EXPECT_EQ(jsonOf(registrations[0]),
              (QJsonObject{{"id", uuidText(unknownSyncing.id)}, {"name", QStringLiteral("Only here")}}));
    EXPECT_EQ(countOf("GET", documentsPath(unnamed)), 1) << "added spaces have their documents fetched";
    EXPECT_EQ(countOf("GET", documentsPath(unknownSyncing.id)), 0);

    auto reloaded = env.makeModel();
    reloaded->setAccount(user());
    EXPECT_EQ(reloaded->projects(), model->projects()) << "the pass saved the library";
}

TEST_F(LibraryProjects, FailedListingChangesNothing) {
    const LibraryProject unknown =
        makeProject(QStringLiteral("Only here"), {localPdf(QStringLiteral("waiting"))});
    loadLibrary({unknown});
    faults().add(FaultRule::reply("GET", "/api/reader/spaces", 500, "<html></html>", "text/html"));
    SignalCount uploads(model.get(), &ReaderModel::uploadingProjectsChanged);
    await(model->syncLibrary()); // awaits its registrations and uploads: they would be logged now
    ASSERT_TRUE(runPostedTasks(*model));
    EXPECT_EQ(model->projects().size(), 1);
    EXPECT_EQ(countOf("POST", "/api/"), 0) << "no registrations and no uploads";
    EXPECT_EQ(uploads.count, 0) << "no upload pass started for later either";
}

TEST_F(LibraryProjects, UploadPassesRunAfterTheListing) {
    const LibraryDocument waiting = localPdf(QStringLiteral("waiting"));
    const LibraryProject project = makeProject(QStringLiteral("Here"), {waiting});
    loadLibrary({project});
    await(model->syncLibrary());
    ASSERT_TRUE(waitUntil([&] { return model->document(project.id, waiting.id)->uploaded; }));
    const auto posts = requestsTo("POST", "/api/reader/");
    ASSERT_GE(posts.size(), 3u);
    EXPECT_EQ(posts[0].path, "/api/reader/spaces") << "registered before its upload";
    EXPECT_EQ(posts[1].path, "/api/reader/uploads/presign");
}

TEST_F(LibraryProjects, SyncSettingRebuildsTheControllerOverTheSameStore) {
    const LibraryDocument waiting = localPdf(QStringLiteral("waiting"));
    const LibraryProject project = makeProject(QStringLiteral("Matter"), {waiting});
    loadLibrary({project});
    const auto before = model->workspace(project.id);
    EXPECT_TRUE(before->isRemote());

    SignalCount workspaces(model.get(), &ReaderModel::workspacesChanged);
    model->setSyncEnabled(true, project.id);
    EXPECT_EQ(model->workspace(project.id), before) << "the same value changes nothing";
    EXPECT_EQ(workspaces.count, 0);

    model->setSyncEnabled(false, project.id);
    EXPECT_EQ(workspaces.count, 1);
    EXPECT_FALSE(model->workspaces().contains(project.id));
    auto reloaded = env.makeModel();
    reloaded->setAccount(user());
    EXPECT_FALSE(reloaded->project(project.id)->syncEnabled) << "saved";
    const auto local = model->workspace(project.id);
    EXPECT_NE(local, before);
    EXPECT_FALSE(local->isRemote());
    EXPECT_EQ(local->store(), before->store()) << "one store per snapshot file";

    SignalCount uploads(model.get(), &ReaderModel::uploadingProjectsChanged);
    ASSERT_TRUE(runPostedTasks(*model));
    EXPECT_EQ(uploads.count, 0) << "switching off starts no pass";

    model->setSyncEnabled(true, project.id);
    EXPECT_EQ(countOf("POST", "/api/"), 0) << "the call returns before the registration is sent";
    ASSERT_TRUE(waitUntil([&] { return model->document(project.id, waiting.id)->uploaded; }));
    // Everything sent since switching off: one registration and one upload, both from switching on.
    EXPECT_EQ(countOf("POST", "/api/reader/spaces"), 1) << "switching off registered nothing";
    EXPECT_EQ(countOf("POST", "/api/reader/uploads/presign"), 1);
    const auto posts = requestsTo("POST", "/api/reader/");
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(posts[0].path, "/api/reader/spaces");
    EXPECT_EQ(jsonOf(posts[0]),
              (QJsonObject{{"id", uuidText(project.id)}, {"name", QStringLiteral("Matter")}}));
    EXPECT_EQ(posts[1].path, "/api/reader/uploads/presign");
    const auto remote = model->workspace(project.id);
    EXPECT_TRUE(remote->isRemote());
    EXPECT_EQ(remote->store(), before->store());
}

TEST_F(LibraryProjects, FailedRegistrationStillUploadsAndShowsNothing) {
    const LibraryDocument waiting = localPdf(QStringLiteral("waiting"));
    const LibraryProject project = makeProject(QStringLiteral("Matter"), {waiting}, false);
    library().createSpace(
        user(), {uuidText(project.id), QStringLiteral("Matter"), std::nullopt, std::nullopt, std::nullopt});
    loadLibrary({project});
    faults().add(FaultRule::reply("POST", "/api/reader/spaces", 500, "{}"));
    model->setSyncEnabled(true, project.id);
    ASSERT_TRUE(waitUntil([&] { return model->document(project.id, waiting.id)->uploaded; }));
    EXPECT_FALSE(model->lastActionMessage());
}

TEST_F(LibraryProjects, DemoProjectIsRegisteredButSendsNoUploads) {
    LibraryProject demo = makeProject(QStringLiteral("Demo"), {localPdf(QStringLiteral("demo"))}, false);
    demo.id = ReaderModel::demoProjectId;
    loadLibrary({demo});
    model->setSyncEnabled(true, demo.id);
    ASSERT_TRUE(waitUntil([&] { return countOf("POST", "/api/reader/spaces") == 1; }));
    // The pass that follows the registration, run here to its end: it sends nothing for the demo.
    SignalCount uploads(model.get(), &ReaderModel::uploadingProjectsChanged);
    await(model->uploadPendingDocuments(demo.id));
    EXPECT_EQ(countOf("POST", "/api/reader/uploads/presign"), 0);
    EXPECT_EQ(uploads.count, 0);
}

} // namespace
