// The sync endpoint's bodies and replies are encoded and decoded on the thread pool. These tests
// hold every thread of the pool at a latch, so that the coding is forced to wait, and check that the
// GUI thread goes on turning meanwhile, and that a call whose transport (and manager) went away
// during the wait still ends with its result.
#include "ApiTestSupport.h"
#include "PoolLatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

namespace {

const QUuid kProject("6f1c2a9e-1b7d-4c3e-9a55-0d2f8e4b7c11");
const QDateTime kEdited(QDate(2025, 3, 1), QTime(10, 15, 30), Qt::UTC);

template <typename T>
QCoro::Task<> collect(QCoro::Task<Result<T, TransportFailure>> task,
                      std::shared_ptr<std::optional<Result<T, TransportFailure>>> out) {
    *out = co_await std::move(task);
}

// Turns the event loop until a timer posted now has fired: the loop is not held.
bool loopTurns() {
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    return waitUntil([&fired] { return fired; });
}

QList<Change> someChanges(int count) {
    QList<Change> changes;
    for (int i = 0; i < count; ++i) {
        WorkspaceObject object{.id = QUuid::createUuid(),
                               .projectId = kProject,
                               .spaceId = kProject,
                               .kind = WorkspaceObjectKind::comment,
                               .coordSpace = CoordSpace::canvas,
                               .canvas = CanvasRect{1, double(i), 200, 120},
                               .text = QStringLiteral("Card %1").arg(i),
                               .updatedAt = kEdited.addSecs(i),
                               .version = 1};
        changes.append(Change::upsertOf(object));
    }
    return changes;
}

using ApiSyncOffThread = ApiTest;

TEST_F(ApiSyncOffThread, APullDecodesWhileTheLoopTurnsAndEndsAfterItsTransportWent) {
    const QList<Change> stored = someChanges(50);
    ASSERT_TRUE(await(transport().push(kProject, stored)).hasValue());

    auto manager = std::make_unique<QNetworkAccessManager>();
    auto client = std::make_unique<APISyncTransport>(baseUrl(), tokens().provider(), manager.get());
    bool replied = false;
    QObject::connect(manager.get(), &QNetworkAccessManager::finished, [&replied] { replied = true; });

    PoolLatch latch;
    auto pulled = std::make_shared<std::optional<Result<PullResult, TransportFailure>>>();
    auto running = collect(client->pull(kProject, 0), pulled);
    // The reply is in and read once its manager says so; what remains is its decoding.
    ASSERT_TRUE(waitUntil([&replied] { return replied; }));
    EXPECT_TRUE(loopTurns());
    EXPECT_FALSE(pulled->has_value()) << "the reply was decoded on the GUI thread";

    client.reset();
    manager.reset();
    latch.release();
    ASSERT_TRUE(waitUntil([&pulled] { return pulled->has_value(); }));
    ASSERT_TRUE(pulled->value().hasValue()) << describeResult(pulled->value());
    const PullResult& page = pulled->value().value();
    ASSERT_EQ(page.changes.size(), stored.size());
    EXPECT_EQ(page.nextCursor, page.changes.last().seq);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        Change withoutSeq = page.changes.at(i);
        withoutSeq.seq.reset();
        EXPECT_EQ(withoutSeq, stored.at(i)) << i;
    }
}

TEST_F(ApiSyncOffThread, APushEncodesWhileTheLoopTurnsAndEndsAfterItsTransportWent) {
    const QList<Change> changes = someChanges(50);
    auto manager = std::make_unique<QNetworkAccessManager>();
    auto client = std::make_unique<APISyncTransport>(baseUrl(), tokens().provider(), manager.get());

    PoolLatch latch;
    auto pushed = std::make_shared<std::optional<Result<PushResult, TransportFailure>>>();
    auto running = collect(client->push(kProject, changes), pushed);
    EXPECT_TRUE(loopTurns());
    EXPECT_FALSE(pushed->has_value());
    EXPECT_TRUE(manager->findChildren<QNetworkReply*>().isEmpty())
        << "the body was encoded on the GUI thread";

    client.reset();
    latch.release();
    ASSERT_TRUE(waitUntil([&pushed] { return pushed->has_value(); }));
    ASSERT_TRUE(pushed->value().hasValue()) << describeResult(pushed->value());
    QSet<QUuid> ids;
    for (const Change& change : changes)
        ids.insert(change.entityId);
    EXPECT_EQ(pushed->value()->acceptedEntityIds, ids);
    ASSERT_EQ(requestsTo("/api/reader/sync").size(), 1u);
}

// A push whose manager goes while its body is encoded is not sent, and says why.
TEST_F(ApiSyncOffThread, APushWhoseManagerWentWhileEncodingEndsWithAFailure) {
    auto manager = std::make_unique<QNetworkAccessManager>();
    const APISyncTransport client(baseUrl(), tokens().provider(), manager.get());

    PoolLatch latch;
    auto pushed = std::make_shared<std::optional<Result<PushResult, TransportFailure>>>();
    auto running = collect(APISyncTransport(client).push(kProject, someChanges(3)), pushed);
    manager.reset();
    latch.release();
    ASSERT_TRUE(waitUntil([&pushed] { return pushed->has_value(); }));
    EXPECT_NE(networkFailure(pushed->value()), nullptr) << describeResult(pushed->value());
    EXPECT_TRUE(requestsTo("/api/reader/sync").empty());
}

} // namespace
