/*
 * Drives CaseLawClient against the test server. search, judgment, pdf and saveJudgment must each
 * POST a JSON body with the bearer token. Replies are decoded from their bodies whatever the
 * status, and a refused origin fails before any token is requested. Failures are told apart with
 * the shared helpers: a body that does not decode is a decoding failure, while a dropped
 * connection is a network failure.
 */
#include "sync/api/CaseLawClient.h"

#include "ApiTestSupport.h"
#include "FaultRule.h"
#include "LibraryStore.h"
#include "sync/api/CaseLawDecoding.h"

namespace {

class CaseLawClientTest : public ApiTest {
protected:
    // With a token given, a throwaway provider is used so the fixture's count is untouched. Its
    // callable holds its own counter and token, so the temporary may go away.
    CaseLawClient client(std::optional<QString> token = std::nullopt) const {
        if (token)
            return CaseLawClient(BackendContext(baseUrl(), CountingTokenProvider(*token).provider()));
        return CaseLawClient(BackendContext(baseUrl(), tokens().provider()));
    }
};

TEST_F(CaseLawClientTest, EachEndpointPostsItsBodyWithTheToken) {
    // A real space owned by userId is created in the server's library so saveJudgment has a
    // target.
    const QUuid space = QUuid::fromString(server().library().createSpace(userId, standin::SpaceSeed{}));
    const CaseLawClient c = client();

    // Search runs first so its first card supplies the source and caseId for the other three
    // calls.
    const auto found = await(c.search(QStringLiteral("bail"), true, false));
    ASSERT_TRUE(found) << describeResult(found);
    ASSERT_FALSE(found->results->isEmpty());
    EXPECT_EQ(found->results->first().courtBadge, QStringLiteral("SC"));
    const CaseCard card = found->results->first();

    const auto judgment = await(c.judgment(card.source(), card.caseId));
    ASSERT_TRUE(judgment && judgment->judgment);
    EXPECT_EQ(judgment->judgment->title, card.title);
    EXPECT_TRUE(judgment->judgment->judgmentText);

    const auto pdf = await(c.pdf(card.source(), card.caseId));
    ASSERT_TRUE(pdf && pdf->url);
    const auto saved = await(c.saveJudgment(space, card.source(), card.caseId));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->success, true);

    // Search sends the two court filters, and the save body adds the space id in uppercase without
    // braces.
    const struct {
        const char* path;
        QJsonObject body;
    } expected[] = {
        {"/api/reader/caselaw/search", {{"query", "bail"}, {"only_sc", true}, {"only_hc", false}}},
        {"/api/reader/caselaw/judgment", {{"source", card.source()}, {"id", card.caseId}}},
        {"/api/reader/caselaw/pdf", {{"source", card.source()}, {"id", card.caseId}}},
        {"/api/reader/save-judgment",
         {{"spaceId", space.toString(QUuid::WithoutBraces).toUpper()},
          {"source", card.source()},
          {"id", card.caseId}}},
    };
    for (const auto& e : expected) {
        const auto sent = requestsTo(QLatin1String(e.path));
        ASSERT_EQ(sent.size(), 1u) << e.path;
        EXPECT_EQ(sent[0].method, QStringLiteral("POST"));
        EXPECT_EQ(sent[0].header(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
        EXPECT_EQ(sent[0].header(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + issuedToken());
        EXPECT_EQ(bodyOf(sent[0]), e.body) << e.path;
    }
    // SetUp and createSpace ask for no token, so four calls means exactly one per endpoint.
    EXPECT_EQ(tokens().calls(), 4);
}

TEST_F(CaseLawClientTest, WithoutATokenNoAuthorizationHeaderGoesOut) {
    // A provider that yields nullopt must lead to a request with no Authorization header at all.
    const CaseLawClient anonymous(BackendContext(baseUrl(), CountingTokenProvider(std::nullopt).provider()));
    const auto reply = await(anonymous.search(QStringLiteral("bail"), false, false));
    // The stand-in refuses with 401 {"error"}; the status is not looked at, the body decodes.
    ASSERT_TRUE(reply) << describeResult(reply);
    EXPECT_FALSE(reply->results);
    EXPECT_TRUE(reply->error);
    EXPECT_FALSE(requestsTo(QStringLiteral("/api/reader/caselaw/search"))
                     .at(0)
                     .hasHeader(QStringLiteral("Authorization")));
}

TEST_F(CaseLawClientTest, StatusIsIgnoredButAnErrorPageFailsToDecode) {
    // A 500 made by replyError still decodes, with the error text in the reply.
    faults().add(
        standin::FaultRule::replyError("POST", "/api/reader/caselaw/judgment", 500, "Index offline."));
    const auto judged = await(client().judgment(QStringLiteral("sc_judgments"), 101));
    ASSERT_TRUE(judged);
    EXPECT_EQ(judged->error, QStringLiteral("Index offline."));

    // An HTML body with status 200 does not decode, so the status alone does not make a success.
    faults().add(
        standin::FaultRule::reply("POST", "/api/reader/caselaw/pdf", 200, "<html>oops</html>", "text/html"));
    const auto page = await(client().pdf(QStringLiteral("sc_judgments"), 101));
    ASSERT_TRUE(decodingFailure(page));
    EXPECT_EQ(decodingFailure(page)->description, CaseLawDecoding::kDecodingFailure);

    // persistent() keeps the dropped-connection rule in force on that path, and the result must be
    // a network failure.
    faults().add(standin::FaultRule::closeConnection("POST", "/api/reader/save-judgment").persistent());
    const auto dropped =
        await(client().saveJudgment(QUuid::createUuid(), QStringLiteral("sc_judgments"), 101));
    EXPECT_TRUE(networkFailure(dropped));
}

TEST_F(CaseLawClientTest, RefusesABackendThatIsNeitherHttpsNorLoopback) {
    // Plain http to a non-loopback host is refused as a network failure before the provider is
    // called.
    const CaseLawClient remote(
        BackendContext(QUrl(QStringLiteral("http://example.test")), tokens().provider()));
    const auto reply = await(remote.search(QStringLiteral("bail"), false, false));
    EXPECT_TRUE(networkFailure(reply));
    EXPECT_EQ(tokens().calls(), 0) << "no token is asked for a refused origin";
}

} // namespace
