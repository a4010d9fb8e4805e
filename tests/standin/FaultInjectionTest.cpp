#include "AsyncTest.h"
#include "StandinRouteTest.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <atomic>
#include <thread>

namespace {

using standin::FaultRule;

class FaultInjectionTest : public StandinRouteTest {
protected:
    standin::FaultInjector& faults() { return server().faults(); }
};

TEST_F(FaultInjectionTest, RepliesWithTheGivenStatusBodyAndTypeInsteadOfTheRoute) {
    const struct {
        const char* name;
        FaultRule rule;
        int status;
        std::string body;
        std::string contentType;
    } cases[] = {
        {"500 with HTML", FaultRule::reply("GET", "/api/reader/cases", 500, "<html>down</html>", "text/html"),
         500, "<html>down</html>", "text/html"},
        {"403 with an error", FaultRule::replyError("GET", "/api/reader/cases", 403, "Not allowed."), 403,
         R"({"error":"Not allowed."})", "application/json"},
        {"401 with no body", FaultRule::reply("GET", "/api/reader/cases", 401), 401, "", "application/json"},
        {"429", FaultRule::replyError("GET", "/api/reader/cases", 429, "Slow down."), 429,
         R"({"error":"Slow down."})", "application/json"},
        {"200 with junk", FaultRule::reply("GET", "/api/reader/cases", 200, "not json", "text/plain"), 200,
         "not json", "text/plain"},
    };
    for (const auto& c : cases) {
        faults().add(c.rule);
        const auto result = get("/api/reader/cases", userA);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        EXPECT_EQ(result->body, c.body) << c.name;
        if (!c.body.empty()) {
            EXPECT_EQ(result->get_header_value("Content-Type"), c.contentType) << c.name;
        }
        // One-shot: the next request reaches the route again.
        const auto after = get("/api/reader/cases", userA);
        ASSERT_TRUE(after) << c.name;
        EXPECT_EQ(after->status, 200) << c.name;
    }
}

TEST_F(FaultInjectionTest, MatchesByMethodAndExactPathOrPrefix) {
    const int exact = faults().add(FaultRule::reply("DELETE", "/api/reader/spaces/X", 500).persistent());
    const int prefix = faults().add(FaultRule::reply("", "/api/reader/uploads/", 503).prefix().persistent());

    const struct {
        const char* method;
        const char* path;
        int status;
    } cases[] = {
        {"DELETE", "/api/reader/spaces/X", 500},
        {"DELETE", "/api/reader/spaces/Y", 404}, // route: no such space
        {"GET", "/api/reader/spaces/X", 404},    // wrong method: no GET route on that path
        {"POST", "/api/reader/uploads/presign", 503},
        {"DELETE", "/api/reader/uploads/ABC", 503},
        {"GET", "/api/reader/uploadsX", 404},
    };
    for (const auto& c : cases) {
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        request.headers = auth(userA);
        const auto result = client().send(request);
        ASSERT_TRUE(result) << c.method << ' ' << c.path;
        EXPECT_EQ(result->status, c.status) << c.method << ' ' << c.path;
    }
    EXPECT_EQ(faults().hits(exact), 1);
    EXPECT_EQ(faults().hits(prefix), 2);

    faults().clear();
    const auto cleared = del("/api/reader/spaces/X", userA);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->status, 404);
}

TEST_F(FaultInjectionTest, RepeatedRulesRunOutAndRemovedRulesStop) {
    const int twice = faults().add(FaultRule::reply("GET", "/health", 500).repeated(2));
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i)
        statuses.push_back(client().Get("/health")->status);
    EXPECT_EQ(statuses, (std::vector<int>{500, 500, 200}));
    EXPECT_EQ(faults().hits(twice), 2);

    const int always = faults().add(FaultRule::reply("GET", "/health", 502).persistent());
    EXPECT_EQ(client().Get("/health")->status, 502);
    faults().remove(always);
    EXPECT_EQ(client().Get("/health")->status, 200);
}

TEST_F(FaultInjectionTest, ClosesTheConnectionWithoutAReplyAfterReadingTheBody) {
    faults().add(FaultRule::closeConnection("POST", "/api/reader/spaces"));
    const QByteArray body = QByteArray(200'000, 'x');
    const auto result = post("/api/reader/spaces", body, userA);
    EXPECT_FALSE(result);
    // The request and its whole body are on record.
    const auto log = requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().path, QStringLiteral("/api/reader/spaces"));
    EXPECT_EQ(log.back().body.size(), body.size());
    // The server goes on serving.
    EXPECT_EQ(get("/api/reader/spaces", userA)->status, 200);
}

// A held reply waits for the test, not for a clock: the route has run, nothing has been answered.
TEST_F(FaultInjectionTest, AHeldReplyGoesOutWhenTheTestReleasesIt) {
    const int hold = faults().add(FaultRule::hold("GET", "/api/reader/cases"));
    std::atomic<int> status{-1}; // -1 until the reply arrives
    // Each request thread is joined when it goes out of scope, after its guard has let every held
    // reply go: an assertion that returns early reports its failure instead of ending the run.
    std::jthread request([&] {
        const auto result = get("/api/reader/cases", userA);
        status = result ? result->status : 0;
    });
    const auto letRequestGo = qScopeGuard([&] { faults().releaseAll(); });
    ASSERT_TRUE(waitUntil([&] { return faults().held(hold) == 1; }));
    EXPECT_EQ(status, -1);
    faults().release(hold);
    request.join();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(faults().held(hold), 0);
    EXPECT_EQ(get("/api/reader/cases", userA)->status, 200) << "a released rule holds nothing more";

    // An injected reply can wait for its release too.
    const int late = faults().add(FaultRule::reply("GET", "/api/reader/cases", 504).untilReleased());
    std::jthread lateRequest([&] {
        const auto result = get("/api/reader/cases", userA);
        status = result ? result->status : 0;
    });
    const auto letLateRequestGo = qScopeGuard([&] { faults().releaseAll(); });
    ASSERT_TRUE(waitUntil([&] { return faults().held(late) == 1; }));
    faults().release(late);
    lateRequest.join();
    EXPECT_EQ(status, 504);
}

TEST_F(FaultInjectionTest, AHeldReplyDoesNotHoldUpStop) {
    const int hold = faults().add(FaultRule::hold("GET", "/api/reader/cases").persistent());
    std::jthread request([&] { get("/api/reader/cases", userA); });
    const auto stopOnReturn = qScopeGuard([&] { server().stop(); });
    ASSERT_TRUE(waitUntil([&] { return faults().held(hold) == 1; }));
    server().stop();
    request.join();
    EXPECT_EQ(faults().held(hold), 0);
}

TEST_F(FaultInjectionTest, RedirectsCarryTheirLocationAndExtraHeaders) {
    faults().add(FaultRule::redirect("GET", "/api/reader/spaces", 307, "http://127.0.0.2:9/elsewhere"));
    faults().add(
        FaultRule::replyError("GET", "/api/reader/cases", 429, "Later.").withHeader("Retry-After", "30"));
    const auto redirected = get("/api/reader/spaces", userA);
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->status, 307);
    EXPECT_EQ(redirected->get_header_value("Location"), "http://127.0.0.2:9/elsewhere");
    EXPECT_TRUE(redirected->body.empty());
    const auto limited = get("/api/reader/cases", userA);
    EXPECT_EQ(limited->get_header_value("Retry-After"), "30");
}

TEST_F(FaultInjectionTest, StopDoesNotWaitForIdleKeepAliveConnections) {
    auto c = client();
    c.set_keep_alive(true);
    ASSERT_EQ(c.Get("/health")->status, 200);
    QElapsedTimer timer;
    timer.start();
    server().stop();
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST_F(FaultInjectionTest, RepliesAreNotCompressedWhateverTheClientAccepts) {
    httplib::Request request;
    request.method = "GET";
    request.path = "/api/reader/spaces";
    request.headers = auth(userA, {{"Accept-Encoding", "gzip, deflate"}});
    for (int i = 0; i < 50; ++i)
        server().library().createSpace(
            userA, standin::SpaceSeed{{}, QStringLiteral("Space with a long name"), {}, {}, {}});
    const auto result = client().send(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_FALSE(result->has_header("Content-Encoding"));
    EXPECT_EQ(requests().back().header(QStringLiteral("Accept-Encoding")), QStringLiteral("gzip, deflate"));
}

TEST_F(FaultInjectionTest, RecordsRequestBodiesOfRoutedAndUnroutedRequests) {
    post("/api/reader/spaces", QByteArray(R"({"id":"not-a-uuid"})"), userA);
    post("/no/such/route", QByteArray("payload"), userA);
    const auto log = requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].body, QByteArray(R"({"id":"not-a-uuid"})"));
    EXPECT_EQ(log[1].body, QByteArray("payload"));
    EXPECT_EQ(log[1].header(QStringLiteral("content-type")), QStringLiteral("application/json"));
}

} // namespace
