#include "WorkspaceTestSupport.h"
#include "workspace/FreeText.h"

#include <QPointer>

namespace {

// A server that cannot be reached.
class UnreachableTransport final : public SyncTransport {
public:
    int calls = 0;
    QCoro::Task<Result<PullResult, TransportFailure>> pull(QUuid, qint64) override {
        ++calls;
        co_return TransportFailure(
            NetworkFailure{QNetworkReply::HostNotFoundError, QStringLiteral("no host")});
    }
    QCoro::Task<Result<PushResult, TransportFailure>> push(QUuid, QList<Change>) override {
        ++calls;
        co_return TransportFailure(
            NetworkFailure{QNetworkReply::HostNotFoundError, QStringLiteral("no host")});
    }
};

// A provisioning whose outcomes the test scripts; each call waits on the clock for a second, so
// overlapping syncs really overlap.
struct ScriptedProvision {
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<QList<bool>> outcomes = std::make_shared<QList<bool>>();
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    WorkspaceController::ProvisionSpace operation() const {
        return [clock = clock, outcomes = outcomes,
                calls = calls]() -> QCoro::Task<Result<Done, TransportFailure>> {
            ++*calls;
            co_await clock->sleep(std::chrono::seconds(1));
            if (!outcomes->isEmpty() && !outcomes->takeFirst())
                co_return TransportFailure(SyncTransportError::server(500, QStringLiteral("{}")));
            co_return Done{};
        };
    }
};

class SyncAndLifetime : public WorkspaceTest {
protected:
    // Runs tasks that wait on the manual clock until `done` holds.
    void runUntil(const std::function<bool()>& done) {
        ASSERT_TRUE(waitUntil([&] {
            if (clock->sleeperCount() > 0)
                clock->advance(std::chrono::seconds(1));
            return done();
        }));
    }
};

TEST_F(SyncAndLifetime, WithoutATransportEditsStayInTheOutbox) {
    auto ws = loaded();
    EXPECT_FALSE(ws->isRemote());
    await(ws->addNote(QStringLiteral("a"), {}));
    await(ws->load());
    QCoreApplication::processEvents();
    EXPECT_EQ(ws->store()->outbox().size(), 1);
    EXPECT_EQ(ws->store()->cursor(), 0);
}

TEST_F(SyncAndLifetime, AFailedProvisioningSkipsTheSyncAndIsTriedAtTheNextLoad) {
    auto server = std::make_shared<FakeServerTransport>();
    ScriptedProvision provision{clock};
    *provision.outcomes = {false, true};
    // Written before the controller exists (an edit through it would start a push of its own).
    const auto stored = WorkspaceStore::forFile(path());
    await(stored->upsert(object(WorkspaceObjectKind::comment, CoordSpace::canvas)));
    auto ws = make(QStringLiteral("ws.json"), server, provision.operation());
    EXPECT_TRUE(ws->isRemote());

    await(ws->load());
    EXPECT_EQ(ws->cards().size(), 1) << "the stored workspace shows although the sync is skipped";
    runUntil([&] { return *provision.calls == 1 && clock->sleeperCount() == 0; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(server->log().isEmpty());
    EXPECT_FALSE(ws->didProvision());

    int provisionedSignals = 0;
    QObject::connect(ws.get(), &WorkspaceController::didProvisionChanged, [&] { ++provisionedSignals; });
    await(ws->load());
    runUntil([&] { return !server->log().isEmpty(); });
    EXPECT_EQ(*provision.calls, 2);
    EXPECT_TRUE(ws->didProvision());
    EXPECT_EQ(provisionedSignals, 1);

    await(ws->load());
    await(ws->sync());
    EXPECT_EQ(*provision.calls, 2) << "never again once it succeeded";
}

TEST_F(SyncAndLifetime, OverlappingSyncsProvisionOnce) {
    ScriptedProvision provision{clock};
    auto ws = make(QStringLiteral("ws.json"), std::make_shared<FakeServerTransport>(), provision.operation());
    auto first = ws->sync();
    auto second = ws->sync();
    runUntil([&] { return first.isReady() && second.isReady(); });
    EXPECT_EQ(*provision.calls, 1);
    EXPECT_TRUE(ws->didProvision());
}

TEST_F(SyncAndLifetime, AFailedSyncStillRebuildsTheLists) {
    auto transport = std::make_shared<UnreachableTransport>();
    auto ws = make(QStringLiteral("ws.json"), transport);
    await(ws->store()->hydrate());
    // Arrives without going through the controller, so only a refresh shows it.
    ws->store()->applyRemote(Change::upsertOf(object(WorkspaceObjectKind::bookmark, CoordSpace::document)));
    await(ws->sync());
    EXPECT_GE(transport->calls, 1);
    EXPECT_EQ(ws->bookmarks().size(), 1);
}

// Two devices, each with its own file, syncing through one server, with a clock that does not move:
// every edit lands in the same second as the one before it.
TEST_F(SyncAndLifetime, TwoWorkspacesConvergeThroughOneServer) {
    auto server = std::make_shared<FakeServerTransport>();
    // Not loaded: load() would start syncs of its own that overlap the ones below.
    auto one = make(QStringLiteral("one.json"), server);
    auto two = make(QStringLiteral("two.json"), server);

    const auto note = await(one->addNote(QStringLiteral("from one"), {}));
    await(one->saveBrief(QByteArray("brief 1")));
    await(one->savePageInk(docA, 0, QByteArray("ink 1")));
    await(one->sync());
    await(two->sync());
    ASSERT_EQ(two->cards().size(), 1);

    // Edits on the second device in the same second as the first device's versions.
    await(two->updateNoteText(note.id, QStringLiteral("edited on two")));
    await(two->saveBrief(QByteArray("brief 2")));
    await(two->savePageInk(docA, 0, QByteArray("ink 2")));
    const auto x = await(two->addCrossRef(pageAnchor(docA, 0), pageAnchor(docB, 0)));
    await(two->addLink(note.id, x.id));
    const auto mark = await(one->addBookmark(docB, 2, QStringLiteral("one's bookmark")));
    await(two->sync());
    await(one->sync());
    await(two->sync());

    const auto sorted = [](QList<WorkspaceObject> objects) {
        std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return objects;
    };
    EXPECT_EQ(sorted(one->store()->allObjects()), sorted(two->store()->allObjects()));
    EXPECT_EQ(one->links(), two->links());
    EXPECT_EQ(one->cards()[0].text, QStringLiteral("edited on two"));
    // The brief's text, not its bytes: plain text merged on a device is written back as RTF.
    EXPECT_EQ(FreeText::textOf(FreeText::paragraphsOf(one->briefRichText().value_or(QByteArray()))),
              QStringLiteral("brief 2"));
    EXPECT_EQ(await(one->documentInk(docA)).value(0), QByteArray("ink 2"));
    EXPECT_EQ(two->bookmarks(docB).value(0).id, mark.id);
    EXPECT_EQ(one->crossRefs().size(), 1);
}

TEST_F(SyncAndLifetime, ControllersOfOneFileShareOneStore) {
    auto one = make();
    auto two = make();
    EXPECT_EQ(one->store(), two->store());
    await(one->load());
    await(one->addNote(QStringLiteral("n"), {}));
    await(two->load());
    EXPECT_EQ(two->cards().size(), 1);
}

// Writing before anyone loaded must not replace the stored workspace with a partial one, and
// edits made then land in the order they were made.
TEST_F(SyncAndLifetime, WritesBeforeLoadKeepTheStoredWorkspaceAndTheirOrder) {
    QUuid kept;
    std::weak_ptr<WorkspaceStore> firstStore;
    {
        auto first = loaded();
        kept = await(first->addNote(QStringLiteral("kept"), {})).id;
        firstStore = first->store();
    }
    settle([&] { return firstStore.expired(); });

    auto ws = make();
    auto added = ws->addNote(QStringLiteral("added"), {});
    auto edit1 = ws->updateNoteText(kept, QStringLiteral("first edit"));
    auto edit2 = ws->updateNoteText(kept, QStringLiteral("second edit"));
    await(std::move(added));
    await(std::move(edit1));
    await(std::move(edit2));
    await(ws->load());

    EXPECT_EQ(ws->cards().size(), 2);
    EXPECT_EQ(ws->store()->object(kept)->text, QStringLiteral("second edit"));
    EXPECT_EQ(ws->store()->object(kept)->version, 3);
    const auto onDisk = storedSnapshot(path());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->objects.size(), 2);
}

TEST_F(SyncAndLifetime, OperationsOutliveTheirController) {
    auto server = std::make_shared<FakeServerTransport>();
    ScriptedProvision provision{clock};
    auto ws = make(QStringLiteral("ws.json"), server, provision.operation());
    std::shared_ptr<WorkspaceStore> store = ws->store();

    auto note = ws->addNote(QStringLiteral("written anyway"), {});
    auto brief = ws->saveBrief(QByteArray("brief"));
    auto sync = ws->sync();
    ws.reset();

    await(std::move(note));
    await(std::move(brief));
    runUntil([&] { return sync.isReady(); });
    EXPECT_EQ(store->allObjects().size(), 2);
    EXPECT_EQ(*provision.calls, 1);
    EXPECT_TRUE(server->log().isEmpty()) << "a sync whose controller went away stops after provisioning";
}

} // namespace
