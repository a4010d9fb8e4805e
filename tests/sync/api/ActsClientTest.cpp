#include "sync/api/ActsClient.h"

#include "ApiTestSupport.h"
#include "FaultRule.h"
#include "StatuteFixtures.h"

#include <QNetworkAccessManager>
#include <QUrlQuery>

namespace {

using namespace standin;

class ActsClientTest : public ApiTest {
protected:
    ActsClient client() const { return ActsClient(BackendContext(baseUrl(), tokens().provider())); }

    // The decoded query items of the one request made to path.
    QList<QPair<QString, QString>> queryOf(const QString& path) const {
        const auto sent = requestsTo(path);
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? QList<QPair<QString, QString>>{}
                            : QUrlQuery(sent[0].query).queryItems(QUrl::FullyDecoded);
    }
};

TEST_F(ActsClientTest, ReadsSendTheirQueryItemsInOrderWithTheReaderHeaderAndToken) {
    auto major = await(client().majorActs());
    ASSERT_TRUE(major.hasValue()) << describeResult(major);
    EXPECT_EQ(queryOf("/api/acts/central-acts"),
              (QList<QPair<QString, QString>>{{"page", "1"}, {"limit", "30"}}));
    auto search = await(client().search(QStringLiteral("bail"), QStringLiteral("STATE")));
    ASSERT_TRUE(search.hasValue()) << describeResult(search);
    EXPECT_EQ(queryOf("/api/acts/search"),
              (QList<QPair<QString, QString>>{{"query", "bail"}, {"limit", "40"}, {"actType", "STATE"}}));
    for (const auto& request : requests()) {
        EXPECT_EQ(request.header("x-tv-client"), "reader");
        EXPECT_EQ(request.header("Authorization"), "Bearer " + issuedToken());
    }
}

TEST_F(ActsClientTest, QueryTextReachesTheServerVerbatim) {
    const QString query = QStringLiteral("a+b & c=d %20 #e é");
    auto search = await(client().search(query, std::nullopt));
    ASSERT_TRUE(search.hasValue()) << describeResult(search);
    EXPECT_EQ(queryOf("/api/acts/search"),
              (QList<QPair<QString, QString>>{{"query", query}, {"limit", "40"}}));
}

TEST_F(ActsClientTest, FixtureRepliesDecodeWithEveryWireFormOfIdsAndCounts) {
    auto major = await(client().majorActs());
    ASSERT_TRUE(major.hasValue()) << describeResult(major);
    const QList<ActRow> rows = major->data.value();
    ASSERT_GE(rows.size(), 5);
    EXPECT_EQ(rows.at(0).actid, StatuteIds::kPenalCode);
    EXPECT_EQ(rows.at(0).sectionCount, "7"); // sent as a number
    EXPECT_EQ(rows.at(1).sectionCount, "5"); // sent as text
    EXPECT_EQ(rows.at(3).sectionCount, QString::number(StatuteIds::kByelawSections));
    EXPECT_EQ(rows.at(4).sectionCount, std::nullopt); // not sent

    auto rent = await(client().search(QStringLiteral("eviction"), std::nullopt));
    ASSERT_TRUE(rent.hasValue()) << describeResult(rent);
    ASSERT_FALSE(rent->results->isEmpty());
    EXPECT_EQ(rent->results->at(0).actid, StatuteIds::kRentControl);
    EXPECT_EQ(rent->results->at(0).sectionNo, "12A");
    EXPECT_GT(rent->results->at(0).id, 0); // sent as text
    EXPECT_EQ(rent->results->at(0).jurisdictionLabel(), "State · Maharashtra");

    auto repealing = await(client().search(QStringLiteral("Repealing and Amending"), std::nullopt));
    ASSERT_TRUE(repealing.hasValue()) << describeResult(repealing);
    ASSERT_FALSE(repealing->results->isEmpty());
    EXPECT_EQ(repealing->results->at(0).id, 0); // sent without an id
}

TEST_F(ActsClientTest, AnActIdStaysOneSegmentAndDotSegmentsAreNeverSent) {
    auto awkward = await(client().act(StatuteIds::kAwkwardId));
    ASSERT_TRUE(awkward.hasValue()) << describeResult(awkward);
    ASSERT_TRUE(awkward->act);
    EXPECT_EQ(awkward->act->actid, StatuteIds::kAwkwardId);
    ASSERT_EQ(awkward->sections->size(), 1);

    server().clearRequests();
    for (const QString id : {QStringLiteral("../reader/spaces"), QStringLiteral("x?query=bail"),
                             QStringLiteral("#central-acts"), QStringLiteral("%2e%2e")}) {
        auto hostile = await(client().act(id));
        ASSERT_TRUE(hostile.hasValue()) << describeResult(hostile);
        EXPECT_EQ(hostile->success, false) << id.toStdString(); // the stand-in's "No such Act."
    }
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& request : sent) {
        EXPECT_TRUE(request.path.startsWith("/api/acts/acts/")) << request.path.toStdString();
        EXPECT_TRUE(request.query.isEmpty()) << request.query.toStdString();
    }

    server().clearRequests();
    for (const QString id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        auto refused = await(client().act(id));
        EXPECT_NE(decodingFailure(refused), nullptr) << id.toStdString();
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(ActsClientTest, ReadsDecodeErrorStatusBodiesAndFailOnPagesThatAreNotJson) {
    faults().add(
        FaultRule::reply("GET", "/api/acts/search", 500, R"({"results": [{"id": 5, "actid": "x"}]})"));
    auto served = await(client().search(QStringLiteral("bail"), std::nullopt));
    ASSERT_TRUE(served.hasValue()) << describeResult(served);
    EXPECT_EQ(served->results->at(0).id, 5);

    faults().add(FaultRule::reply("GET", "/api/acts/search", 502, "<html>Bad gateway</html>", "text/html"));
    auto page = await(client().search(QStringLiteral("bail"), std::nullopt));
    EXPECT_NE(decodingFailure(page), nullptr) << describeResult(page);
}

TEST_F(ActsClientTest, SaveSendsExactlyTheSpaceAndSectionAndReports401Apart) {
    const QString space = server().library().createSpace(userId, SpaceSeed{});
    const QUuid spaceId(space);
    auto saved = await(client().saveSection(spaceId, 1));
    ASSERT_TRUE(saved.hasValue()) << describeResult(saved);
    EXPECT_EQ(saved->success, true);
    const auto sent = requestsTo("/api/reader/save-act-section");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_FALSE(sent[0].hasHeader("x-tv-client"));
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"spaceId", space.toUpper()}, {"sectionId", 1}}));

    ActsClient anonymous(BackendContext(baseUrl(), CountingTokenProvider(std::nullopt).provider()));
    auto refused = await(anonymous.saveSection(spaceId, 1));
    ASSERT_NE(transportError(refused), nullptr) << describeResult(refused);
    EXPECT_EQ(transportError(refused)->status, 401);

    auto unknown = await(client().saveSection(QUuid::createUuid(), 1));
    ASSERT_TRUE(unknown.hasValue()) << describeResult(unknown);
    EXPECT_EQ(unknown->success, false);
    EXPECT_EQ(unknown->error, "No such project.");
}

} // namespace
