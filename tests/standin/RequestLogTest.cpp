#include "RawConnection.h"
#include "StandinRouteTest.h"

#include <QUuid>

namespace {

class RequestLogTest : public StandinRouteTest {
protected:
    void configure(standin::StandinOptions& options) override { options.requestLogLimit = 3; }
};

TEST_F(RequestLogTest, KeepsMultipartBodiesByteForByte) {
    const std::string body =
        "--b7\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"b.txt\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\nsome text\r\n--b7--\r\n";
    const auto result =
        client().Post("/api/reader/convert", auth(userA), body, "multipart/form-data; boundary=b7");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const auto log = requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().body, QByteArray::fromStdString(body));
    EXPECT_EQ(log.back().header(QStringLiteral("Content-Type")),
              QStringLiteral("multipart/form-data; boundary=b7"));
}

TEST_F(RequestLogTest, KeepsOnlyTheNewestRequestsUpToItsLimit) {
    for (const char* path : {"/health?n=1", "/health?n=2", "/health?n=3", "/health?n=4", "/health?n=5"})
        client().Get(path);
    QStringList queries;
    for (const auto& request : requests())
        queries << request.query;
    EXPECT_EQ(queries, (QStringList{QStringLiteral("n=3"), QStringLiteral("n=4"), QStringLiteral("n=5")}));
}

class SmallRequestLogTest : public StandinRouteTest {
protected:
    void configure(standin::StandinOptions& options) override { options.requestLogMaxBytes = 25000; }
};

// Bodies, also of refused requests, are kept up to a number of bytes: the oldest go first, and the
// newest stays (without its body when it alone is too large).
TEST_F(SmallRequestLogTest, KeepsBodiesUpToItsByteLimit) {
    for (int i = 0; i < 5; ++i)
        client().Post("/api/reader/sync", QByteArray(10000, char('a' + i)).toStdString(), "application/json");
    auto log = requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].body, QByteArray(10000, 'd'));
    EXPECT_EQ(log[1].body, QByteArray(10000, 'e'));

    client().Post("/api/reader/sync", std::string(50000, 'z'), "application/json");
    log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].body.isEmpty());
    EXPECT_EQ(log[0].path, QStringLiteral("/api/reader/sync"));
}

// Uploads are written to disk as they arrive; the first bytes the log keeps of each count against
// its byte limit like any other body.
TEST_F(SmallRequestLogTest, KeepsStreamedUploadBodiesWithinItsByteLimit) {
    const QString space = server().library().createSpace(userA, standin::SpaceSeed{});
    for (char fill : {'a', 'b', 'c'}) {
        const auto presigned =
            post("/api/reader/uploads/presign",
                 QJsonObject{{QStringLiteral("spaceId"), space},
                             {QStringLiteral("docId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                             {QStringLiteral("size"), 10000}},
                 userA, {{"x-tv-client", "reader"}});
        ASSERT_TRUE(presigned && presigned->status == 200);
        const auto put = client().Put(pathOf(json(presigned).value(QStringLiteral("uploadUrl")).toString()),
                                      std::string(10000, fill), "application/pdf");
        ASSERT_TRUE(put);
    }
    const auto log = requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().method, QStringLiteral("PUT"));
    EXPECT_EQ(log.back().body, QByteArray(10000, 'c'));
    for (const auto& request : log)
        EXPECT_NE(request.body, QByteArray(10000, 'a'));
    EXPECT_LE(server().context().requestLogBytes(), 25000);
}

class HeaderFloodLogTest : public StandinRouteTest {
protected:
    void configure(standin::StandinOptions& options) override {
        options.requestLogMaxBytes = 256 * 1024;
        options.requestLogHeaderBytes = 8 * 1024;
    }
};

// The log kept every header, counted nothing but bodies, and logged requests before the Host check
// refused them: 2,038 requests with 62 KB of small headers each took 1.5 GB. Each entry keeps its
// first headers, and the headers count against the log's bytes.
TEST_F(HeaderFloodLogTest, KeepsTheFirstHeadersOfEachRequestWithinTheLogsBytes) {
    std::string flood;
    int sent = 0;
    for (; flood.size() < 60 * 1024; ++sent)
        flood += "X-F" + std::to_string(sent) + ": v\r\n";
    for (int i = 0; i < 40; ++i) {
        RawConnection connection(server().port());
        ASSERT_TRUE(connection.connected());
        connection.send("GET /health?n=" + std::to_string(i) + " HTTP/1.1\r\nHost: elsewhere.example\r\n" +
                        flood + "\r\n");
        ASSERT_EQ(statusOf(connection.readToClose()), 421) << i;
    }
    const auto log = requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().query, QStringLiteral("n=39"));
    qint64 logged = 0;
    for (const auto& entry : log) {
        EXPECT_EQ(entry.header(QStringLiteral("Host")), QStringLiteral("elsewhere.example"));
        qint64 headers = 0;
        for (const auto& [name, value] : entry.headers)
            headers += (name.size() + value.size()) * 2;
        EXPECT_LE(headers, 8 * 1024) << entry.query.toStdString();
        // The flood and the Host, and the server's own (the client's address).
        EXPECT_GT(int(entry.headers.size()) + entry.droppedHeaders, sent + 1) << entry.query.toStdString();
        logged += headers;
    }
    EXPECT_LE(logged, 256 * 1024);
    EXPECT_LE(server().context().requestLogBytes(), 256 * 1024);
}

class PrefixRequestLogTest : public StandinRouteTest {
protected:
    void configure(standin::StandinOptions& options) override { options.requestLogBodyBytes = 100; }
};

// The log kept whole bodies, up to 64 MB of them after one large request; it keeps a prefix of each.
TEST_F(PrefixRequestLogTest, KeepsThePrefixOfEachBody) {
    const std::string body = std::string(100, 'a') + std::string(900, 'b');
    client().Post("/api/reader/sync", body, "application/json");
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].body, QByteArray(100, 'a'));
}

} // namespace
