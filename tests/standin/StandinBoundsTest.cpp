#include "RawConnection.h"
#include "SearchTerms.h"
#include "StandinRouteTest.h"

#include <QUrl>
#include <atomic>
#include <thread>

// How the stand-in bounds what one client can cost everyone else: searches, bodies, slow
// connections, and long queries when it stops.
namespace {

using namespace standin;

class StandinBounds : public StandinRouteTest {
protected:
    void configure(StandinOptions& options) override {
        options.workerThreads = 4;
        // The bounds under test, kept short.
        options.headerTimeoutMs = 200;
        options.bodyTimeoutMs = 200;
        options.bodyMinBytesPerSecond = 1024 * 1024;
        options.keepAliveIdleMs = 100;
        // Only where a test sets its own.
        options.statementTimeLimitMs = 3600 * 1000;
    }

    httplib::Result caseLawSearch(const QString& query) {
        return post("/api/reader/caselaw/search", QJsonObject{{"query", query}}, userA);
    }
    httplib::Result statuteSearch(const QString& query) {
        return client().Get(
            ("/api/acts/search?query=" + QUrl::toPercentEncoding(query).toStdString()).c_str(),
            httplib::Headers{{"x-tv-client", "reader"}});
    }
};

TEST_F(StandinBounds, SearchesAreHeldToAFewDistinctWords) {
    auto words = [](int count) {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list << QStringLiteral("w%1").arg(i);
        return list.join(u' ');
    };
    const struct {
        const char* name;
        QString query;
        int status;
    } cases[] = {
        // Repeats are one term, so what once froze the server is cheap; its 800 characters are
        // beyond the length a search may have.
        {"one word 200 times", QStringList(200, QStringLiteral("s")).join(u' '), 200},
        {"one word 400 times", QStringList(400, QStringLiteral("s")).join(u' '), 400},
        {"the same word in any case", QStringList(100, QStringLiteral("Bail bail BAIL")).join(u' ').left(480),
         200},
        {"as many words as allowed", words(SearchTerms::kMaxWords), 200},
        {"one word too many", words(SearchTerms::kMaxWords + 1), 400},
        {"too long", QString(SearchTerms::kMaxChars + 1, u'x'), 400},
    };
    for (const auto& c : cases) {
        for (const auto& [route, reply] :
             {std::pair{"case law", caseLawSearch(c.query)}, std::pair{"statutes", statuteSearch(c.query)}}) {
            ASSERT_TRUE(reply) << c.name << ", " << route;
            EXPECT_EQ(reply->status, c.status) << c.name << ", " << route;
            if (c.status == 400)
                EXPECT_EQ(errorText(reply), SearchTerms::tooLong()) << c.name << ", " << route;
        }
    }
}

class StandinWithoutSearchTime : public StandinBounds {
protected:
    void configure(StandinOptions& options) override {
        StandinBounds::configure(options);
        options.searchTimeLimitMs = 0;
    }
};

TEST_F(StandinWithoutSearchTime, ASearchOutOfTimeIsRefusedAndOthersAreServed) {
    for (const auto& reply : {caseLawSearch(QStringLiteral("bail")), statuteSearch(QStringLiteral("bail"))}) {
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 503);
        EXPECT_EQ(errorText(reply), SearchTerms::tookTooLong());
    }
    EXPECT_EQ(get("/api/reader/spaces", userA)->status, 200);
}

// A statement's time limit ends it mid-step; stopping the server ends one that has no end of its
// own, and while it runs, reads and writes of others go on.
TEST_F(StandinBounds, LongQueriesHoldNobodyAndEndWhenTheServerStops) {
    StandinDatabase& db = server().context().db();
    const char* endless =
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n";
    // The bound under test, kept short.
    EXPECT_FALSE(db.query(endless, {}, std::chrono::milliseconds(50)));
    EXPECT_TRUE(db.timedOut());

    std::atomic<bool> ended{false};
    std::optional<std::vector<Row>> result{std::vector<Row>{}};
    std::thread reader([&] {
        result = db.query(endless, {}, std::chrono::hours(1));
        ended = true;
    });
    while (db.runningStatements() == 0)
        std::this_thread::yield();

    EXPECT_NE(db.execute("CREATE TABLE scratch (x INTEGER)"), -1);
    EXPECT_EQ(db.execute("INSERT INTO scratch (x) VALUES (1)"), 1);
    EXPECT_EQ(db.query("SELECT x FROM scratch")->size(), 1u);
    EXPECT_EQ(get("/api/reader/spaces", userA)->status, 200);
    EXPECT_EQ(client().Get("/health")->status, 200);
    EXPECT_FALSE(ended.load());

    server().stop();
    reader.join();
    EXPECT_FALSE(result) << "the query was interrupted";
}

// A body is checked against its route's limit and its caller's token on the headers alone: the
// refusal comes before the client sends a byte of it.
TEST_F(StandinBounds, BodiesAreRefusedBeforeTheyAreRead) {
    const std::string bearer = "Bearer " + token(userA).toStdString();
    const struct {
        const char* name;
        std::string method;
        std::string path;
        std::string authorization;
        qint64 length;
        int status;
    } cases[] = {
        {"a search body of 10 MB", "POST", "/api/reader/caselaw/search", bearer, 10 << 20, 413},
        {"any route's body beyond the default", "POST", "/api/reader/spaces", bearer, 2 << 20, 413},
        {"a large body without a token", "POST", "/api/reader/sync", {}, 1 << 20, 401},
        {"a large body with a forged token", "POST", "/api/reader/convert", "Bearer forged", 1 << 20, 401},
        {"an upload beyond the file limit", "PUT", "/upload/some-key", {}, 60 << 20, 413},
    };
    for (const auto& c : cases) {
        RawConnection connection(server().port());
        ASSERT_TRUE(connection.connected());
        std::string head = c.method + " " + c.path + " HTTP/1.1\r\n" + hostLine(server().port()) +
                           "Content-Type: application/json\r\n" +
                           "Content-Length: " + std::to_string(c.length) + "\r\n";
        if (!c.authorization.empty())
            head += "Authorization: " + c.authorization + "\r\n";
        ASSERT_TRUE(connection.send(head + "\r\n"));
        const std::string reply = connection.readToClose();
        EXPECT_EQ(statusOf(reply), c.status) << c.name << "\n" << reply;
    }
    // Small bodies are read as before: the refusal keeps the connection for the next request.
    const auto small = post("/api/reader/spaces", QByteArray(1000, ' '), QString());
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 401);
}

// A client that trickles its headers or its body holds a worker only until its deadline, however
// often it sends a byte; an idle keep-alive connection gives its worker up as well.
TEST_F(StandinBounds, SlowClientsLoseTheirConnectionsAtTheirDeadlines) {
    const std::string host = hostLine(server().port());
    const struct {
        const char* name;
        std::string head;
        std::string trickle;
    } cases[] = {
        {"header lines", "GET /health HTTP/1.1\r\n" + host, "X: y\r\n"},
        {"body bytes", "POST /api/phone/send-otp HTTP/1.1\r\n" + host + "Content-Length: 60000\r\n\r\n", "{"},
    };
    for (const auto& c : cases) {
        // Twice as many slow clients as there are workers.
        std::vector<std::unique_ptr<RawConnection>> slow;
        for (int i = 0; i < 8; ++i) {
            slow.push_back(std::make_unique<RawConnection>(server().port()));
            ASSERT_TRUE(slow.back()->send(c.head));
        }
        // Each sends a piece every 20 ms, far more often than any read time-out, for at most 10 s.
        int open = int(slow.size());
        std::vector<bool> closed(slow.size(), false);
        for (int round = 0; round < 500 && open > 0; ++round) {
            bool waited = false;
            for (size_t i = 0; i < slow.size(); ++i) {
                if (closed[i])
                    continue;
                const int waitMs = waited ? 0 : 20;
                waited = true;
                if (!slow[i]->send(c.trickle) || slow[i]->closedWithin(waitMs)) {
                    closed[i] = true;
                    --open;
                }
            }
        }
        EXPECT_EQ(open, 0) << c.name;
        const auto health = client().Get("/health");
        ASSERT_TRUE(health) << c.name;
        EXPECT_EQ(health->status, 200) << c.name;
    }

    // As many idle keep-alive connections as workers: each is closed after its idle time (100 ms
    // here; the margin below is thirty times that).
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server().port()));
        ASSERT_TRUE(idle.back()->send("GET /health HTTP/1.1\r\n" + host + "\r\n"));
    }
    for (auto& connection : idle)
        EXPECT_TRUE(connection->closedWithin(3000));
    EXPECT_EQ(client().Get("/health")->status, 200);
}

} // namespace
