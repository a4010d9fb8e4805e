/*
 * Checks that a WorkspaceController pushes local edits to the sync server by itself, with its push
 * delays measured on a ManualClock that the tests move forward themselves. The LiveSync fixture
 * opens devices whose first sync has ended. It then rebuilds each push from the server's recorded
 * requests as the list of entity ids that push carried, skipping pulls. Fault rules on the sync
 * endpoint hold, fail or cut requests. With them the tests check that syncs asked for during a run
 * share one extra pass, that pushPending gives up on the clock, and what status each outcome
 * leaves. Tests wait with waitUntil for the controller's asynchronous work to settle before they
 * count requests.
 */
#include "SyncedDevicesFixture.h"
#include "core/ApiRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Devices that sync by themselves: pushes after edits on a manual clock, against the stand-in.
class LiveSync : public SyncedDevicesFixture {
protected:
    // Passed to every device that openDevice makes, so advancing it moves the push timers of all
    // of them.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    // A device whose first sync (the one load() starts) has ended.
    std::shared_ptr<WorkspaceController> openDevice(const QString& file) {
        auto d = device(file, clock);
        await(d->load());
        // load() hands back before its first sync ends. Waiting here keeps that sync from
        // overlapping the edits and syncs that a test starts next.
        EXPECT_TRUE(waitUntil([&] { return !d->isSyncRunning() && d->didProvision(); }));
        return d;
    }

    standin::FaultInjector& faults() { return server().faults(); }

    // The ids in the pushes the stand-in received, one list per push (a sync request with changes).
    std::vector<QStringList> pushes() const {
        // Only POST requests to the sync path count, and of those only the ones whose changes
        // array is non-empty. Pulls therefore never show up, and a test can count pushes however
        // many pulls ran. A body with one change whose entityId is X gives the list {X}.
        std::vector<QStringList> found;
        for (const auto& request : requests()) {
            if (request.method != QLatin1String("POST") || request.path != QLatin1String("/api/reader/sync"))
                continue;
            const QJsonArray changes =
                QJsonDocument::fromJson(request.body).object().value("changes").toArray();
            if (changes.isEmpty())
                continue;
            QStringList ids;
            for (const QJsonValue& change : changes)
                ids.append(change.toObject().value("entityId").toString());
            found.push_back(ids);
        }
        return found;
    }

    // Scans from the newest request backwards and returns the first sync body that carries
    // changes. Unlike pushes(), it does not check the method. With no such request it returns an
    // empty array, on which contains() is false.
    QByteArray lastPushBody() const {
        const auto all = requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->path == QLatin1String("/api/reader/sync") &&
                !QJsonDocument::fromJson(it->body).object().value("changes").toArray().isEmpty())
                return it->body;
        return {};
    }

    // Upper-case digits without braces, the form the pushed entityId values are compared against
    // in pushes().
    static QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
    // Nothing is left in the outbox and no sync is in flight. This is the point at which a test
    // can count the requests that were made.
    static bool pushedOut(const WorkspaceController& d) {
        return d.store()->outbox().isEmpty() && !d.isSyncRunning();
    }
};

TEST_F(LiveSync, AnEditIsPushedAfterTheDelayWithoutAnotherCall) {
    auto laptop = openDevice(QStringLiteral("laptop.json"));
    const WorkspaceObject note = await(laptop->addNote(QStringLiteral("Adjournment sought"), {}));
    EXPECT_TRUE(laptop->hasPendingChanges());
    EXPECT_TRUE(pushes().empty()) << "nothing goes before the delay";

    // Advancing by exactly the delay is enough for the push to go out; no other call is needed.
    clock->advance(WorkspaceController::kPushDelay);
    ASSERT_TRUE(waitUntil([&] { return pushedOut(*laptop); }));
    ASSERT_EQ(pushes().size(), 1u);
    EXPECT_EQ(pushes()[0], QStringList{idText(note.id)});
    EXPECT_FALSE(laptop->hasPendingChanges());
}

TEST_F(LiveSync, ABurstOfEditsGivesOnePushAtMostTwoDelaysAfterTheLast) {
    auto laptop = openDevice(QStringLiteral("laptop.json"));
    const WorkspaceObject note = await(laptop->addNote(QString(), {}));
    // Twenty keystrokes, 100 ms apart.
    QString typed;
    for (int i = 0; i < 20; ++i) {
        typed += QChar('a' + i);
        await(laptop->updateNoteText(note.id, typed));
        // Twenty edits 100 ms apart span 2 s of clock time, and the check below expects no push
        // within that span.
        clock->advance(100ms);
    }
    EXPECT_TRUE(pushes().empty());
    // Twice the delay after the last edit is the most the test allows before the one push arrives.
    clock->advance(2 * WorkspaceController::kPushDelay);
    ASSERT_TRUE(waitUntil([&] { return pushedOut(*laptop); }));
    ASSERT_EQ(pushes().size(), 1u);
    // The store holds all twenty letters, a through t, which went out in that single push.
    EXPECT_EQ(laptop->store()->object(note.id)->text, typed);

    // Typing that never pauses still goes out, after at most kMostPushDelays delays.
    for (int i = 0; i < 4 * WorkspaceController::kMostPushDelays; ++i) {
        await(laptop->updateNoteText(note.id, typed += QLatin1Char('.')));
        clock->advance(WorkspaceController::kPushDelay / 2);
    }
    // The push the cap started, and the pass after it for the keys typed meanwhile, end before the
    // test does: a sync still under way when the program exits is work cut off, not a result.
    ASSERT_TRUE(waitUntil([&] { return pushes().size() >= 2u && pushedOut(*laptop); }));
    // typed ends with every dot added in the loop, so the newest body holding the whole string
    // proves the final key was included.
    EXPECT_TRUE(lastPushBody().contains(typed.toUtf8())) << "the last key typed went out too";
}

TEST_F(LiveSync, DeletionsThroughTheStoreArePushedToo) {
    auto laptop = openDevice(QStringLiteral("laptop.json"));
    const WorkspaceObject note = await(laptop->addNote(QStringLiteral("x"), {}));
    clock->advance(WorkspaceController::kPushDelay);
    ASSERT_TRUE(waitUntil([&] { return pushedOut(*laptop); }));

    // The deletion goes straight to the store rather than through a controller edit method, and it
    // is stamped 5 s after the clock's current time. The push still follows it after the delay.
    await(laptop->store()->deleteObject(note.id, clock->now().addSecs(5)));
    clock->advance(WorkspaceController::kPushDelay);
    ASSERT_TRUE(waitUntil([&] { return pushedOut(*laptop); }));
    ASSERT_EQ(pushes().size(), 2u);
    // The second push carries the deleted note's id, the same entity the first push created.
    EXPECT_EQ(pushes()[1], QStringList{idText(note.id)});
}

TEST_F(LiveSync, AnEditMadeWhileAPushIsHeldIsPushedRightAfterIt) {
    auto laptop = openDevice(QStringLiteral("laptop.json"));
    // The hold rule keeps matching sync requests unanswered until release. held() reports how many
    // requests the rule is holding.
    const int held = faults().add(standin::FaultRule::hold("POST", "/api/reader/sync"));
    const WorkspaceObject first = await(laptop->addNote(QStringLiteral("first"), {}));
    clock->advance(WorkspaceController::kPushDelay);
    ASSERT_TRUE(waitUntil([&] { return faults().held(held) == 1; }));

    const WorkspaceObject second = await(laptop->addNote(QStringLiteral("second"), {}));
    // A second sync is asked for while the held request runs. It must not send a request of its
    // own until the first ends.
    clock->advance(WorkspaceController::kPushDelay); // asks for a sync while the held one runs
    EXPECT_EQ(faults().held(held), 1) << "no second request while the first is held";

    // Releasing the first request lets the waiting pass run. That pass carries the second note, in
    // a push of its own after the first.
    faults().release(held);
    ASSERT_TRUE(waitUntil([&] { return pushedOut(*laptop); }));
    ASSERT_EQ(pushes().size(), 2u);
    EXPECT_EQ(pushes()[0], QStringList{idText(first.id)});
    EXPECT_EQ(pushes()[1], QStringList{idText(second.id)});
}

TEST_F(LiveSync, SyncsAskedForDuringASyncRunOneMorePassAndWaitForIt) {
    auto laptop = openDevice(QStringLiteral("laptop.json"));
    const int held = faults().add(standin::FaultRule::hold("POST", "/api/reader/sync"));
    bool firstDone = false;
    int laterDone = 0;
    // The lambda is called at once. It reports completion through a pointer to a local that the
    // test reads after its waits.
    [](WorkspaceController* d, bool* done) -> QCoro::Task<> {
        co_await d->sync();
        *done = true;
    }(laptop.get(), &firstDone);
    ASSERT_TRUE(waitUntil([&] { return faults().held(held) == 1; }));
    // The held request was recorded before this point. Every request counted below is therefore
    // one made after the three extra syncs were asked for.
    server().clearRequests();
    // Three callers ask for a sync while the first is still held.
    for (int i = 0; i < 3; ++i)
        [](WorkspaceController* d, int* done) -> QCoro::Task<> {
            co_await d->sync();
            ++*done;
        }(laptop.get(), &laterDone);

    faults().release(held);
    // All three callers resume once the single extra pass ends.
    ASSERT_TRUE(waitUntil([&] { return laterDone == 3; }));
    // The first caller finishes as well, once its held request is answered.
    EXPECT_TRUE(firstDone);
    int syncRequests = 0;
    for (const auto& request : requests())
        syncRequests += request.path == QLatin1String("/api/reader/sync");
    // The held pull's reply, then one more pass (one pull: nothing to push).
    EXPECT_EQ(syncRequests, 1);
}

TEST_F(LiveSync, PushPendingGoesAtOnceAndLeavesWhatFailsInTheOutbox) {
    auto laptop = openDevice(QStringLiteral("laptop.json"));
    await(laptop->addNote(QStringLiteral("made just before closing"), {}));
    // pushPending sends at once, without waiting for the push delay, and reports true when the
    // change reached the server.
    EXPECT_TRUE(await(laptop->pushPending(3s)));
    EXPECT_EQ(pushes().size(), 1u);

    faults().add(standin::FaultRule::reply("POST", "/api/reader/sync", 500, "{}", "application/json"));
    const WorkspaceObject kept = await(laptop->addNote(QStringLiteral("server down"), {}));
    // With the server answering 500, pushPending reports false. The note stays in the outbox and
    // the status names a server problem.
    EXPECT_FALSE(await(laptop->pushPending(3s)));
    ASSERT_EQ(laptop->store()->outbox().size(), 1);
    EXPECT_EQ(laptop->store()->outbox()[0].entityId, kept.id);
    EXPECT_EQ(laptop->syncStatus().problem, WorkspaceSyncStatus::Problem::Server);
}

// A window closed right after typing pushes the last keystrokes too, though their saves were still on
// the pool when it asked what was left to push.
TEST_F(LiveSync, PushPendingWaitsForTheSavesOfWhatWasJustTyped) {
    auto laptop = openDevice(QStringLiteral("laptop.json"));
    std::vector<QCoro::Task<>> keystrokes;
    for (const char* typed : {"G", "Gro", "Grounds"})
        keystrokes.push_back(laptop->saveBrief(QByteArray(typed)));
    EXPECT_TRUE(laptop->isSavingText());
    EXPECT_TRUE(laptop->hasPendingChanges());

    // pushPending waits for the saves in flight, so the single push carries the brief with the
    // last text, "Grounds".
    EXPECT_TRUE(await(laptop->pushPending(3s)));
    ASSERT_TRUE(laptop->brief() && laptop->brief()->richText);
    EXPECT_TRUE(laptop->brief()->richText->contains("Grounds"));
    ASSERT_EQ(pushes().size(), 1u);
    EXPECT_EQ(pushes()[0], QStringList{idText(laptop->brief()->id)});
    EXPECT_FALSE(laptop->hasPendingChanges());
    // The kept save tasks are awaited before the test ends, so no save is left running.
    for (QCoro::Task<>& keystroke : keystrokes)
        await(std::move(keystroke));
}

// A sync asked for right after typing (the refresh of the lists) pushes the newest text, not the one
// whose save had landed before it, though the later saves were still on the pool when it was asked.
TEST_F(LiveSync, ASyncPushesWhatWasJustTypedNotOnlyWhatHadLanded) {
    auto laptop = openDevice(QStringLiteral("laptop.json"));
    // The first save has landed before the sync is asked for; the next two have not.
    await(laptop->saveBrief(QByteArray("G")));
    std::vector<QCoro::Task<>> keystrokes;
    for (const char* typed : {"Gro", "Grounds of appeal"})
        keystrokes.push_back(laptop->saveBrief(QByteArray(typed)));
    ASSERT_TRUE(laptop->isSavingText());

    // The sync pushes the newest text in one push and leaves nothing pending for the next sync.
    await(laptop->sync());
    EXPECT_EQ(pushes().size(), 1u);
    EXPECT_FALSE(laptop->hasPendingChanges()) << "nothing left for the next sync";
    // A second device on the same server runs its first sync in openDevice. Its brief shows what
    // the laptop pushed.
    auto desk = openDevice(QStringLiteral("desk.json"));
    ASSERT_TRUE(desk->brief() && desk->brief()->richText);
    EXPECT_TRUE(desk->brief()->richText->contains("Grounds of appeal"));
    for (QCoro::Task<>& keystroke : keystrokes)
        await(std::move(keystroke));
}

TEST_F(LiveSync, PushPendingGivesUpAfterTheLimitOnTheClock) {
    auto laptop = openDevice(QStringLiteral("laptop.json"));
    const int held = faults().add(standin::FaultRule::hold("POST", "/api/reader/sync"));
    await(laptop->addNote(QStringLiteral("held"), {}));
    std::optional<bool> pushed;
    [](WorkspaceController* d, std::optional<bool>* out) -> QCoro::Task<> {
        *out = co_await d->pushPending(3s);
    }(laptop.get(), &pushed);
    ASSERT_TRUE(waitUntil([&] { return faults().held(held) == 1; }));
    // Two seconds of the three-second limit have passed, so there is no answer yet.
    clock->advance(2s);
    EXPECT_FALSE(pushed.has_value());
    // Together these advances make exactly 3 s, which meets the limit. pushPending answers false
    // and the change stays in the outbox.
    clock->advance(1s);
    ASSERT_TRUE(pushed.has_value());
    EXPECT_FALSE(*pushed);
    EXPECT_EQ(laptop->store()->outbox().size(), 1);
    // Releasing the held push lets it finish, so the change leaves the outbox before the test
    // ends.
    faults().release(held);
    ASSERT_TRUE(waitUntil([&] { return pushedOut(*laptop); }));
}

TEST_F(LiveSync, SyncStatusFollowsTheLastOutcome) {
    auto laptop = openDevice(QStringLiteral("laptop.json"));
    ASSERT_TRUE(laptop->syncStatus().lastSuccess.has_value());
    const QDateTime firstSuccess = *laptop->syncStatus().lastSuccess;
    EXPECT_FALSE(laptop->syncStatus().problem);
    int signals = 0;
    // Counts every status change over the four cases below; each case changes the problem or the
    // last success time.
    QObject::connect(laptop.get(), &WorkspaceController::syncStatusChanged, [&] { ++signals; });

    struct Case {
        const char* name;
        std::optional<standin::FaultRule> fault;
        std::optional<WorkspaceSyncStatus::Problem> problem;
    };
    const Case cases[] = {
        {"server error",
         standin::FaultRule::reply("POST", "/api/reader/sync", 503, "{}", "application/json").persistent(),
         WorkspaceSyncStatus::Problem::Server},
        {"connection closed", standin::FaultRule::closeConnection("POST", "/api/reader/sync").persistent(),
         WorkspaceSyncStatus::Problem::Offline},
        // The server answered, with something the program does not take: not "offline".
        {"a reply past its bound",
         standin::FaultRule::largeBody("POST", "/api/reader/sync", ApiRequest::kSyncReplyBytes + 1024 * 1024,
                                       standin::FaultRule::Framing::Chunked)
             .persistent(),
         WorkspaceSyncStatus::Problem::Server},
        {"works again", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first drops the previous case's persistent rule. The last case relies on this
        // to succeed.
        faults().clear();
        if (c.fault)
            faults().add(*c.fault);
        // Moving 5 s on before each sync makes the success time of the last case differ from
        // firstSuccess.
        clock->advance(5s);
        await(laptop->sync());
        EXPECT_EQ(laptop->syncStatus().problem, c.problem);
        // A failed sync keeps the time of the first success. The success in the last case sets the
        // current clock time.
        EXPECT_EQ(laptop->syncStatus().lastSuccess, c.problem ? firstSuccess : clock->now());
    }
    // Four signals: none to server, server to offline, offline to server, and server back to no
    // problem with a new success time.
    EXPECT_EQ(signals, 4);
}

} // namespace
