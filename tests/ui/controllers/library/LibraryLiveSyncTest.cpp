#include "LibraryBackendFixture.h"
#include "shell/LibraryRefreshTasks.h"
#include "shell/WorkspaceSyncNotice.h"
#include "sync/api/APISyncTransport.h"
#include "workspace/WorkspaceController.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The window's library work keeps an open project's workspace in step with the account's other
// devices, and new projects refresh like any other; all against the stand-in on the model's
// manual clock.
class LibraryLiveSync : public LibraryBackendTest {
protected:
    QTemporaryDir otherFolder;
    std::shared_ptr<ManualClock> otherClock = std::make_shared<ManualClock>();

    // Another computer of the same account with the project's workspace, synced once.
    std::unique_ptr<WorkspaceController> otherDevice(const QUuid& projectId) {
        auto transport = std::make_shared<APISyncTransport>(
            baseUrl(), [issued = bearer]() -> QCoro::Task<std::optional<QString>> { co_return issued; });
        auto device = std::make_unique<WorkspaceController>(
            projectId, projectId, otherFolder.filePath(QStringLiteral("other.json")), transport,
            [transport, projectId] { return transport->ensureSpace(projectId, QStringLiteral("Matter")); },
            otherClock);
        await(device->sync());
        return device;
    }

    // The project's workspace in this model, loaded and through its first sync.
    std::shared_ptr<WorkspaceController> openWorkspace(const QUuid& projectId) {
        auto workspace = model->workspace(projectId);
        await(workspace->load());
        EXPECT_TRUE(waitUntil([&] { return workspace->didProvision() && !workspace->isSyncRunning(); }));
        return workspace;
    }

    int syncRequestsOf(const QUuid& spaceId) const {
        int count = 0;
        for (const auto& request : requestsTo("POST", "/api/reader/sync"))
            count += QJsonDocument::fromJson(request.body).object().value("spaceId").toString() ==
                     uuidText(spaceId);
        return count;
    }

    static ReaderAnnotation highlight() {
        return ReaderAnnotation{.id = QUuid::createUuid(),
                                .kind = ReaderAnnotation::Kind::Highlight,
                                .pageIndex = 0,
                                .quads = {Quad{72, 600, 240, 14}},
                                .colorHex = QStringLiteral("#FFD60A"),
                                .quote = QStringLiteral("bail is the rule")};
    }

    bool listsDocumentTitled(const QUuid& projectId, const QString& title) const {
        const auto project = model->project(projectId);
        return project && std::any_of(project->documents.cbegin(), project->documents.cend(),
                                      [&](const LibraryDocument& d) { return d.title == title; });
    }

    void seedSavedJudgment(const QUuid& projectId, const QString& title) {
        standin::UploadSeed seed;
        seed.clientDocId = uuidText(QUuid::createUuid());
        seed.title = title;
        seed.processingFetches = 0;
        library().addUpload(user(), uuidText(projectId), seed);
    }
};

TEST_F(LibraryLiveSync, AnOpenProjectGetsTheOtherDevicesEditOnItsNextPullTick) {
    const LibraryProject project = makeProject(QStringLiteral("Matter"));
    const QUuid documentId = QUuid::createUuid();
    loadLibrary({project});
    auto workspace = openWorkspace(project.id);
    LibraryRefreshTasks tasks(LibraryRefreshTasks::Operations::of(model.get()), env.clock);
    tasks.start(project.id);
    ASSERT_TRUE(waitUntil([&] { return syncRequestsOf(project.id) >= 2 && !workspace->isSyncRunning(); }));

    auto other = otherDevice(project.id);
    await(other->addDocumentHighlight(highlight(), documentId));
    otherClock->advance(WorkspaceController::kPushDelay);
    ASSERT_TRUE(waitUntil([&] { return other->store()->outbox().isEmpty() && !other->isSyncRunning(); }));
    EXPECT_TRUE(workspace->documentAnnotationsNow(documentId).isEmpty());

    env.clock->advance(LibraryRefreshTasks::kInterval);
    ASSERT_TRUE(waitUntil([&] { return workspace->documentAnnotationsNow(documentId).size() == 1; }));

    // Back from another program: the next pull does not wait for the tick.
    await(other->addDocumentHighlight(highlight(), documentId));
    EXPECT_TRUE(await(other->pushPending(3s)));
    ASSERT_TRUE(waitUntil([&] { return !workspace->isSyncRunning(); }));
    env.clock->advance(LibraryRefreshTasks::kActivationGap); // away a few seconds
    tasks.refreshNow();
    ASSERT_TRUE(waitUntil([&] { return workspace->documentAnnotationsNow(documentId).size() == 2; }));
}

TEST_F(LibraryLiveSync, FailedPullsComeSoonerUntilASyncWorksAgain) {
    const LibraryProject project = makeProject(QStringLiteral("Matter"));
    loadLibrary({project});
    auto workspace = openWorkspace(project.id);
    LibraryRefreshTasks tasks(LibraryRefreshTasks::Operations::of(model.get()), env.clock);
    const int down =
        faults().add(standin::FaultRule::closeConnection("POST", "/api/reader/sync").persistent());
    // The loop is asleep once the clock has two sleepers more than before it started (it and the
    // project list's loop): only then does moving the clock wake it (a move made while its refresh
    // still runs would be lost).
    const int othersAsleep = env.clock->sleeperCount();
    const auto loopAsleep = [&] {
        return env.clock->sleeperCount() == othersAsleep + 2;
    };
    tasks.start(project.id);
    ASSERT_TRUE(waitUntil([&] { return workspace->syncStatus().problem.has_value() && loopAsleep(); }));

    // Each step: how far the clock moves, and whether that brings the next pull.
    int pulls = syncRequestsOf(project.id);
    const auto advanceAndExpectPull = [&](std::chrono::seconds by) {
        ASSERT_TRUE(waitUntil(loopAsleep));
        env.clock->advance(by);
        ASSERT_TRUE(waitUntil([&] { return syncRequestsOf(project.id) > pulls && loopAsleep(); }));
        pulls = syncRequestsOf(project.id);
    };
    advanceAndExpectPull(LibraryRefreshTasks::kFirstRetry);
    advanceAndExpectPull(2 * LibraryRefreshTasks::kFirstRetry);
    faults().remove(down);
    advanceAndExpectPull(4 * LibraryRefreshTasks::kFirstRetry);
    EXPECT_FALSE(workspace->syncStatus().problem) << "the network is back";
    env.clock->advance(LibraryRefreshTasks::kInterval - 1s);
    EXPECT_TRUE(loopAsleep()) << "back to the regular cadence";
    advanceAndExpectPull(1s);
}

TEST_F(LibraryLiveSync, ClosingPushesWhatIsPendingAndAFailedPushStaysForTheNextStart) {
    const LibraryProject project = makeProject(QStringLiteral("Matter"));
    loadLibrary({project});
    auto workspace = openWorkspace(project.id);
    await(workspace->addDocumentHighlight(highlight(), QUuid::createUuid()));
    EXPECT_TRUE(model->hasUnpushedWorkspaceChanges());
    EXPECT_TRUE(await(model->pushWorkspaces(3s)));
    EXPECT_FALSE(model->hasUnpushedWorkspaceChanges());

    faults().add(standin::FaultRule::reply("POST", "/api/reader/sync", 500, "{}").persistent());
    const WorkspaceObject note =
        await(workspace->addNote(QStringLiteral("written as the window closed"), {}));
    EXPECT_FALSE(await(model->pushWorkspaces(3s)));
    workspace.reset();
    model.reset();

    // The next start finds the note in the outbox and pushes it once the server answers.
    faults().clear();
    model = env.makeModel();
    model->setAccount(user());
    connectBackend(*model);
    auto reopened = model->workspace(project.id);
    await(reopened->store()->hydrate());
    ASSERT_EQ(reopened->store()->outbox().size(), 1);
    EXPECT_EQ(reopened->store()->outbox()[0].entityId, note.id);
    await(reopened->load());
    ASSERT_TRUE(
        waitUntil([&] { return reopened->store()->outbox().isEmpty() && !reopened->isSyncRunning(); }));
}

TEST_F(LibraryLiveSync, ANewProjectIsRegisteredAtOnceAndListsADocumentSavedIntoIt) {
    const LibraryProject project = model->createProject(QStringLiteral("Bail application"));
    ASSERT_TRUE(waitUntil([&] { return library().space(user(), uuidText(project.id)).has_value(); }));
    seedSavedJudgment(project.id, QStringLiteral("State v. Rao"));
    LibraryRefreshTasks tasks(LibraryRefreshTasks::Operations::of(model.get()), env.clock);
    tasks.refreshProjectDocuments(project.id);
    ASSERT_TRUE(waitUntil([&] { return listsDocumentTitled(project.id, QStringLiteral("State v. Rao")); }));
}

TEST_F(LibraryLiveSync, ASpaceMarkedMissingRefreshesOnceRegisteredOrAfterASave) {
    struct Case {
        const char* name;
        // Makes the space known to the backend after its first refresh answered 404.
        std::function<void(const QUuid&)> register_;
    };
    const Case cases[] = {
        {"opening its workspace registers it",
         [this](const QUuid& id) {
             openWorkspace(id);
         }},
        {"linking a case registers it",
         [this](const QUuid& id) {
             EXPECT_TRUE(
                 await(model->linkProject(id, RemoteCase{.cnr = QStringLiteral("DLHC010012342024")})));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The registration at creation fails, so the first refresh finds no space.
        const int refused = faults().add(standin::FaultRule::reply("POST", "/api/reader/spaces", 503, "{}"));
        const LibraryProject project = model->createProject(QStringLiteral("New matter"));
        ASSERT_TRUE(waitUntil([&] { return faults().hits(refused) == 1; }));
        await(model->loadRemoteDocuments(project.id));
        ASSERT_TRUE(model->unregisteredSpaces().contains(project.id));

        c.register_(project.id);
        EXPECT_FALSE(model->unregisteredSpaces().contains(project.id));
        seedSavedJudgment(project.id, QStringLiteral("Saved judgment"));
        await(model->loadRemoteDocuments(project.id));
        EXPECT_TRUE(listsDocumentTitled(project.id, QStringLiteral("Saved judgment")));
    }

    // A save into a project still marked missing (its space made elsewhere) is listed by the
    // refresh that follows the save.
    const LibraryProject marked = makeProject(QStringLiteral("Marked"));
    loadLibrary({marked});
    await(model->loadRemoteDocuments(marked.id));
    ASSERT_TRUE(model->unregisteredSpaces().contains(marked.id));
    library().createSpace(
        user(), {uuidText(marked.id), QStringLiteral("Marked"), std::nullopt, std::nullopt, std::nullopt});
    seedSavedJudgment(marked.id, QStringLiteral("Section 438"));
    LibraryRefreshTasks tasks(LibraryRefreshTasks::Operations::of(model.get()), env.clock);
    tasks.refreshProjectDocuments(marked.id);
    ASSERT_TRUE(waitUntil([&] { return listsDocumentTitled(marked.id, QStringLiteral("Section 438")); }));
}

} // namespace

namespace {

TEST(WorkspaceSyncNoticeText, SaysWhenTheLastSyncFailed) {
    const QDateTime at(QDate(2026, 3, 4), QTime(9, 5), Qt::UTC);
    const QString time = at.toLocalTime().toString(QStringLiteral("HH:mm"));
    struct Case {
        const char* name;
        WorkspaceSyncStatus status;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"never synced", {}, std::nullopt},
        {"last sync worked", {at, std::nullopt}, std::nullopt},
        {"offline, never synced",
         {std::nullopt, WorkspaceSyncStatus::Problem::Offline},
         QStringLiteral("Not synced \u2014 offline")},
        {"offline",
         {at, WorkspaceSyncStatus::Problem::Offline},
         QStringLiteral("Not synced \u2014 offline \u00b7 last synced ") + time},
        {"server error",
         {at, WorkspaceSyncStatus::Problem::Server},
         QStringLiteral("Not synced \u2014 server error \u00b7 last synced ") + time},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkspaceSyncNotice::textFor(c.status), c.text);
    }
}

TEST_F(LibraryLiveSync, TheNoticeFollowsTheSelectedProjectsWorkspace) {
    const LibraryProject a = makeProject(QStringLiteral("A"));
    const LibraryProject b = makeProject(QStringLiteral("B"));
    loadLibrary({a, b});
    WorkspaceSyncNotice notice(model.get());
    int changes = 0;
    QObject::connect(&notice, &WorkspaceSyncNotice::textChanged, [&] { ++changes; });
    notice.setProject(a.id);
    EXPECT_FALSE(notice.text()) << "no workspace open yet";

    auto workspace = openWorkspace(a.id);
    const int down =
        faults().add(standin::FaultRule::closeConnection("POST", "/api/reader/sync").persistent());
    await(workspace->sync());
    ASSERT_TRUE(notice.text());
    EXPECT_TRUE(notice.text()->startsWith(QStringLiteral("Not synced \u2014 offline \u00b7 last synced ")));

    notice.setProject(b.id);
    EXPECT_FALSE(notice.text()) << "another project's failure is not this one's";
    notice.setProject(a.id);
    EXPECT_TRUE(notice.text());

    faults().remove(down);
    await(workspace->sync());
    EXPECT_FALSE(notice.text());
    EXPECT_EQ(changes, 4);
}

// Both versions of a card's line kept are said, on the computer whose merge kept them and on the one
// that pulls them from there.
TEST_F(LibraryLiveSync, BothVersionsOfACardsLineKeptAreSaid) {
    const LibraryProject a = makeProject(QStringLiteral("A"));
    loadLibrary({a});
    WorkspaceSyncNotice notice(model.get());
    notice.setProject(a.id);
    auto workspace = openWorkspace(a.id);
    const WorkspaceObject note = await(workspace->addNote(QStringLiteral("Facts\nIssues"), {}));
    await(workspace->sync());
    auto other = otherDevice(a.id);
    QSignalSpy otherKept(other.get(), &WorkspaceController::bothVersionsKept);

    await(other->updateNoteText(note.id, QStringLiteral("Facts agreed\nIssues")));
    await(other->sync());
    QSignalSpy kept(workspace.get(), &WorkspaceController::bothVersionsKept);
    await(workspace->updateNoteText(note.id, QStringLiteral("Facts denied\nIssues")));
    await(workspace->sync());
    EXPECT_EQ(kept.size(), 1);
    EXPECT_EQ(notice.text(), WorkspaceSyncNotice::bothVersionsKeptInCardText());
    const QStringList lines = workspace->projectNotes().value(0).text.value_or(QString()).split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("Facts agreed")) &&
                lines.contains(QStringLiteral("Facts denied")))
        << lines.join(u'|').toStdString();

    // The merge goes out as an edit of the workspace's own.
    await(workspace->sync());
    await(other->sync());
    EXPECT_EQ(other->projectNotes().value(0).text, workspace->projectNotes().value(0).text);
    EXPECT_FALSE(otherKept.isEmpty());
}

} // namespace
