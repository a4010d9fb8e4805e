#include "RawConnection.h"
#include "StandinRouteTest.h"
#include "identity/IdentityStore.h"

#include <QUuid>

// What a client that means harm can make the stand-in do before it has a usable account's token:
// compressed and framed-twice bodies, header floods, uploads to keys it does not have, bodies sent
// with the token of an account that may not use the backend, requests through a name of its own.
namespace {

using namespace standin;

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

class HostileClientTest : public StandinRouteTest {
protected:
    void configure(StandinOptions& options) override {
        options.developmentRoutes = true;
        // The bounds under test, kept short.
        options.bodyTimeoutMs = 200;
        options.bodyMinBytesPerSecond = 1024 * 1024;
        options.bodyRateGraceMs = 200;
    }

    std::string host() { return hostLine(server().port()); }

    // The head of a request with a body of `length` bytes, and its other header lines.
    std::string head(const std::string& method, const std::string& path, qint64 length,
                     const std::string& lines = {}) {
        return method + " " + path + " HTTP/1.1\r\n" + host() + "Content-Length: " + std::to_string(length) +
               "\r\n" + lines + "\r\n";
    }

    // Sends the bytes and reads everything the stand-in answers until it closes the connection.
    std::string exchange(const std::string& bytes) {
        RawConnection connection(server().port());
        EXPECT_TRUE(connection.connected());
        connection.send(bytes);
        return connection.readToClose();
    }

    // The status of each reply, in order.
    static std::vector<int> statusesOf(const std::string& replies) {
        std::vector<int> statuses;
        for (size_t at = replies.find("HTTP/1.1 "); at != std::string::npos;
             at = replies.find("HTTP/1.1 ", at + 1))
            statuses.push_back(statusOf(replies.substr(at)));
        return statuses;
    }
};

// The HTTP library inflates a compressed body before any handler sees it, and the size bounds
// count the compressed bytes: 53 bytes of brotli took 64 MB. The program never compresses a
// request, so such bodies are refused on their headers; none of these is ever sent.
TEST_F(HostileClientTest, CompressedBodiesAreRefusedBeforeTheyAreRead) {
    const std::string bearer = "Authorization: Bearer " + token(userA).toStdString() + "\r\n";
    const struct {
        const char* name;
        std::string method;
        std::string path;
        std::string lines;
    } cases[] = {
        {"brotli on the sync route without a token", "POST", "/api/reader/sync", "Content-Encoding: br\r\n"},
        {"gzip on the sync route with a token", "POST", "/api/reader/sync",
         bearer + "Content-Encoding: gzip\r\n"},
        {"deflate on a sign-in route", "POST", "/identity/sign-in", "Content-Encoding: deflate\r\n"},
        {"gzip on an upload", "PUT", "/upload/some-key", "Content-Encoding: gzip\r\n"},
        {"two codings", "POST", "/identity/accounts", "Content-Encoding: identity, br\r\n"},
    };
    for (const auto& c : cases) {
        const std::string reply =
            exchange(head(c.method, c.path, 1 << 20, "Content-Type: application/json\r\n" + c.lines));
        EXPECT_EQ(statusOf(reply), 415) << c.name << "\n" << reply;
    }
    // "identity" is no coding at all.
    const std::string body = R"({"email":"a@example.com","password":"not-the-one"})";
    const std::string plain = exchange(head("POST", "/identity/sign-in", qint64(body.size()),
                                            "Content-Type: application/json\r\nContent-Encoding: "
                                            "identity\r\nConnection: close\r\n") +
                                       body);
    EXPECT_EQ(statusOf(plain), 400) << plain;
}

// Header lines were read without end as long as they kept coming: 42 MB of them got a 200.
TEST_F(HostileClientTest, HeaderBytesAreBounded) {
    RawConnection flood(server().port());
    ASSERT_TRUE(flood.connected());
    std::string block;
    while (block.size() < 16 * 1024)
        block += "X-Flood: y\r\n";
    // 4 MB of header lines in all, far beyond the bound, unless the stand-in ends the connection
    // first; then the end of the headers.
    bool sending = flood.send("GET /health HTTP/1.1\r\n" + host());
    for (int i = 0; i < 256 && sending; ++i)
        sending = flood.send(block);
    flood.send("\r\n");
    const std::string reply = flood.readToClose();
    EXPECT_NE(statusOf(reply), 200) << reply.substr(0, 200);

    // A request with many ordinary headers, well within the bound, is served.
    std::string many = "GET /health HTTP/1.1\r\n" + host() + "Connection: close\r\n";
    for (int i = 0; i < 200; ++i)
        many += "X-Header-" + std::to_string(i) + ": some value\r\n";
    EXPECT_EQ(statusOf(exchange(many + "\r\n")), 200);
}

// A body framed both by its length and by chunks was read as chunks, and what followed served as
// the next request; a request with neither has no body, and the next one follows it at once.
TEST_F(HostileClientTest, BodiesAreFramedOneWayOnly) {
    const std::string next = "GET /health HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n";
    const struct {
        const char* name;
        std::string request;
        std::vector<int> statuses;
    } cases[] = {
        {"a length and chunks",
         head("POST", "/identity/sign-in", 5,
              "Transfer-Encoding: chunked\r\nContent-Type: application/json\r\n") +
             "0\r\n\r\n" + next,
         {400}},
        {"chunks under another coding",
         "POST /identity/sign-in HTTP/1.1\r\n" + host() +
             "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + next,
         {400}},
        {"two lengths", head("POST", "/identity/sign-in", 0, "Content-Length: 40\r\n") + next, {400}},
        {"no length and no chunks",
         "POST /identity/sign-in HTTP/1.1\r\n" + host() + "Content-Type: application/json\r\n\r\n" + next,
         {400, 200}},
        // Read as 2 by some, as no number by others.
        {"a signed length",
         "GET /health HTTP/1.1\r\n" + host() + "Content-Length: +2\r\n\r\nxx" + next,
         {400}},
    };
    for (const auto& c : cases) {
        const std::string replies = exchange(c.request);
        EXPECT_EQ(statusesOf(replies).size(), c.statuses.size()) << c.name << "\n" << replies;
        EXPECT_EQ(statusOf(replies), c.statuses.front()) << c.name << "\n" << replies;
    }
}

// A body the server did not read ran as a request of its own: a GET's body, what followed an
// unreadable chunk size, a body framed by a header whose name had a space before its colon. A body
// its route does not take is now read and dropped, and after a framing error the connection ends.
TEST_F(HostileClientTest, ABodyNeverRunsAsARequestOfItsOwn) {
    const std::string bearer = "Authorization: Bearer " + token(userA).toStdString() + "\r\n";
    const std::string next = "GET /health HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n";
    const std::string signIn =
        "POST /identity/sign-in HTTP/1.1\r\n" + host() + "Content-Type: application/json\r\n";
    // Each case wraps a signed-in DELETE of one of the user's spaces (`inner`) in another request.
    const struct {
        const char* name;
        std::function<std::string(const std::string& inner)> request;
        std::vector<int> statuses;
    } cases[] = {
        {"a GET with a length",
         [&](const std::string& inner) {
             return head("GET", "/health", qint64(inner.size())) + inner + next;
         },
         {200, 200}},
        {"a GET with chunks",
         [&](const std::string& inner) {
             return "GET /health HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked\r\n\r\n" +
                    chunkOf(inner) + "0\r\n\r\n" + next;
         },
         {200, 200}},
        {"a DELETE with chunks",
         [&](const std::string& inner) {
             return "DELETE /api/reader/spaces/" + newId().toStdString() + " HTTP/1.1\r\n" + host() + bearer +
                    "Transfer-Encoding: chunked\r\n\r\n" + chunkOf(inner) + "0\r\n\r\n" + next;
         },
         {404, 200}},
        {"an unreadable chunk size",
         [&](const std::string& inner) {
             return signIn + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + inner + next;
         },
         {400}},
        {"a chunk without its line end",
         [&](const std::string& inner) {
             return signIn + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}" + inner + next;
         },
         {400}},
        {"a space before a header's colon",
         [&](const std::string& inner) {
             return signIn + "Transfer-Encoding : chunked\r\n\r\n" + chunkOf(inner) + "0\r\n\r\n" + next;
         },
         {400}},
        {"a request the HTTP library refuses before it is judged",
         [&](const std::string& inner) {
             return head("GET", "/health", qint64(inner.size()), "Range: bytes=x\r\n") + inner + next;
         },
         {416}},
        {"a header line without a colon",
         [&](const std::string& inner) {
             return signIn + "Transfer-Encoding chunked\r\n\r\n" + chunkOf(inner) + "0\r\n\r\n" + next;
         },
         {400}},
        {"a header line ended by a bare line feed",
         [&](const std::string& inner) {
             return signIn + "Transfer-Encoding: chunked\n\r\n" + chunkOf(inner) + "0\r\n\r\n" + next;
         },
         {400}},
        {"a folded header line",
         [&](const std::string& inner) {
             return signIn + " Transfer-Encoding: chunked\r\n\r\n" + chunkOf(inner) + "0\r\n\r\n" + next;
         },
         {400}},
        // Read as a C string, the value ends at the NUL, and what follows is lost or misread.
        {"a NUL byte in a header value",
         [&](const std::string& inner) {
             return signIn + "X-Note: a" + std::string(1, '\0') + "b\r\nTransfer-Encoding: chunked\r\n\r\n" +
                    chunkOf(inner) + "0\r\n\r\n" + next;
         },
         {400}},
        {"a DELETE with chunks and a trailer",
         [&](const std::string& inner) {
             return "DELETE /api/reader/spaces/" + newId().toStdString() + " HTTP/1.1\r\n" + host() + bearer +
                    "Transfer-Encoding: chunked\r\n\r\n" + chunkOf(inner) + "0\r\nX-Checksum: 1\r\n\r\n" +
                    next;
         },
         {404, 200}},
    };
    for (const auto& c : cases) {
        const QString kept = newId();
        server().library().registerSpace(userA, kept, SpaceUpdate{});
        const std::string inner = "DELETE /api/reader/spaces/" + kept.toStdString() + " HTTP/1.1\r\n" +
                                  host() + bearer + "Content-Length: 0\r\n\r\n";
        const std::string replies = exchange(c.request(inner));
        EXPECT_EQ(statusesOf(replies), c.statuses) << c.name << "\n" << replies;
        const auto spaces = server().library().spaces(userA);
        EXPECT_TRUE(std::any_of(spaces.begin(), spaces.end(), [&](const auto& s) { return s.id == kept; }))
            << c.name;
    }
}

// A page the user opens may reach the stand-in under a name of its own (DNS rebinding): such a
// request names that host, and is refused whatever it asks.
TEST_F(HostileClientTest, OnlyTheStandinsOwnHostIsServed) {
    const std::string port = std::to_string(server().port());
    const std::string otherPort = std::to_string(server().port() == 65535 ? 1 : server().port() + 1);
    const struct {
        std::string host; // the whole line, or none
        int status;
    } cases[] = {
        {"Host: 127.0.0.1:" + port + "\r\n", 200},
        {"Host: localhost:" + port + "\r\n", 200},
        {"Host: LocalHost:" + port + "\r\n", 200},
        {"Host: [::1]:" + port + "\r\n", 200},
        {"Host: attacker.example:" + port + "\r\n", 421},
        {"Host: localhost.attacker.example:" + port + "\r\n", 421},
        {"Host: 127.0.0.1:" + otherPort + "\r\n", 421},
        {"Host: 127.0.0.1\r\n", 421},
        {"Host: 127.0.0.1:" + port + "\r\nHost: attacker.example\r\n", 421},
        {"", 421},
    };
    for (const auto& c : cases) {
        const std::string reply =
            exchange("GET /identity/dev/outbox HTTP/1.1\r\n" + c.host + "Connection: close\r\n\r\n");
        EXPECT_EQ(statusOf(reply), c.status) << c.host;
        if (c.status == 421)
            EXPECT_EQ(reply.find("messages"), std::string::npos) << c.host;
    }
}

// A plain cross-origin form can post text/plain without asking first; JSON routes take only
// application/json, which a page can send only with the stand-in's consent (which it never gives).
TEST_F(HostileClientTest, JsonRoutesTakeOnlyJson) {
    const std::string account = R"({"email":"form@example.com","password":"secret-123"})";
    const std::string key = R"({"phone":"+919822233344","key":"k-0123456"})";
    const struct {
        const char* path;
        std::string body;
        const char* type;
        int status;
    } cases[] = {
        {"/identity/accounts", account, "text/plain", 415},
        {"/identity/accounts", account, "application/x-www-form-urlencoded", 415},
        {"/identity/dev/firm-keys", key, "text/plain", 415},
        {"/api/phone/send-otp", R"({"phone":"+919822233344"})", "text/plain", 415},
        {"/identity/dev/firm-keys", key, "application/json; charset=utf-8", 200},
    };
    for (const auto& c : cases) {
        const auto reply = client().Post(c.path, c.body, c.type);
        ASSERT_TRUE(reply) << c.path;
        EXPECT_EQ(reply->status, c.status) << c.path << " as " << c.type;
    }
    EXPECT_FALSE(identity::IdentityStore(server().context()).userByEmail(QStringLiteral("form@example.com")));
    // Sync bodies too, with a token.
    const auto sync = client().Post(
        "/api/reader/sync", auth(userA),
        R"({"spaceId":")" + newId().toStdString() + R"(","cursor":0,"changes":[]})", "text/plain");
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->status, 415);
}

// A lone surrogate in a project's name was stored as "?" and listed back so. A text the server keeps
// that is not valid Unicode is refused (the program's own texts never hold one); a pair of
// surrogates, one character, is kept exactly.
TEST_F(HostileClientTest, StoredTextsThatAreNotValidUnicodeAreRefused) {
    const auto space = [](const QString& id, const std::string& field, const std::string& text) {
        return R"({"id":")" + id.toStdString() + R"(",")" + field + R"(":")" + text + R"("})";
    };
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"a project's name", space(newId(), "name", R"(Brief \ud800)")},
        {"a trailing low surrogate", space(newId(), "name", R"(Brief \udc00)")},
        {"two high surrogates", space(newId(), "name", R"(\ud83d\ud83d)")},
        {"a case number", space(newId(), "cnr", R"(MHMM01\ud800)")},
        {"a case reference", space(newId(), "caseRef", R"(\udfff 12/2024)")},
    };
    for (const auto& c : cases) {
        const auto reply = client().Post("/api/reader/spaces", auth(userA), c.body, "application/json");
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->status, 400) << c.name << ": " << reply->body;
        EXPECT_TRUE(errorText(reply).contains(QStringLiteral("Unicode"))) << c.name << ": " << reply->body;
    }
    EXPECT_TRUE(server().library().spaces(userA).empty());

    const QString kept = newId();
    ASSERT_EQ(client()
                  .Post("/api/reader/spaces", auth(userA), space(kept, "name", R"(Brief \ud83d\udcda)"),
                        "application/json")
                  ->status,
              200);
    const auto spaces = server().library().spaces(userA);
    ASSERT_EQ(spaces.size(), 1u);
    EXPECT_EQ(spaces[0].name, QStringLiteral("Brief ") + QString::fromUcs4(U"\U0001F4DA"));
}

// A token checked only for its signature and expiry let an unverified, deleted or reset account
// send a whole 63 MB sync body before it was refused. These are refused on the headers.
TEST_F(HostileClientTest, LargeBodiesOfUnusableAccountsAreRefusedBeforeTheyAreRead) {
    identity::IdentityStore store(server().context());
    const auto unverified = store.createPasswordUser(QStringLiteral("new@example.com"), QStringLiteral("h"));
    const auto deleted = store.createPasswordUser(QStringLiteral("gone@example.com"), QStringLiteral("h"));
    const auto reset = store.createPasswordUser(QStringLiteral("reset@example.com"), QStringLiteral("h"));
    ASSERT_TRUE(unverified && deleted && reset);
    store.setEmailVerified(deleted->id);
    store.setEmailVerified(reset->id);
    const QString unverifiedToken = server().issueToken(unverified->id, QStringLiteral("password"), false);
    const QString deletedToken = server().issueToken(deleted->id, QStringLiteral("password"));
    const QString resetToken = server().issueToken(reset->id, QStringLiteral("password"));
    store.deleteUser(deleted->id);
    store.setPasswordHash(reset->id, QStringLiteral("another"));

    const struct {
        const char* name;
        QString token;
        std::string path;
        int status;
    } cases[] = {
        {"an unverified account", unverifiedToken, "/api/reader/sync", 403},
        {"a deleted account", deletedToken, "/api/reader/sync", 401},
        {"a session from before a reset", resetToken, "/api/reader/convert", 401},
    };
    for (const auto& c : cases) {
        const std::string reply = exchange(head("POST", c.path, 10 << 20,
                                                "Content-Type: application/json\r\nAuthorization: Bearer " +
                                                    c.token.toStdString() + "\r\n"));
        EXPECT_EQ(statusOf(reply), c.status) << c.name << "\n" << reply;
    }
}

// HTTP/1.1 lets a chunked body end with trailer fields, and the HTTP library refused any with 400.
// A well-formed trailer is now taken (and passed over: no route reads one); a malformed one ends
// the connection, as any framing error does.
TEST_F(HostileClientTest, ChunkedBodiesMayEndWithTrailerFields) {
    const std::string next = "GET /health HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n";
    const struct {
        const char* name;
        std::string trailer;
        std::vector<int> statuses;
    } cases[] = {
        {"no trailer", "", {200, 200}},
        {"one field", "X-Checksum: 8c1f\r\n", {200, 200}},
        {"fields, one of them empty", "X-Checksum: 8c1f\r\nX-Empty:\r\nX-Third: a b\r\n", {200, 200}},
        {"a field without a colon", "X-Checksum 8c1f\r\n", {400}},
        {"a space before the colon", "X-Checksum : 8c1f\r\n", {400}},
        {"a field ended by a bare line feed", "X-Checksum: 8c1f\n", {400}},
        {"a NUL byte in a value", "X-Checksum: 8c" + std::string(1, '\0') + "1f\r\n", {400}},
    };
    for (const auto& c : cases) {
        const QString id = newId();
        const std::string json = R"({"id":")" + id.toStdString() + R"(","name":"Trailer"})";
        const std::string replies =
            exchange("POST /api/reader/spaces HTTP/1.1\r\n" + host() + "Authorization: Bearer " +
                     token(userA).toStdString() +
                     "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                     chunkOf(json) + "0\r\n" + c.trailer + "\r\n" + next);
        EXPECT_EQ(statusesOf(replies), c.statuses) << c.name << "\n" << replies;
        const auto spaces = server().library().spaces(userA);
        EXPECT_EQ(std::any_of(spaces.begin(), spaces.end(), [&](const auto& s) { return s.id == id; }),
                  c.statuses.front() == 200)
            << c.name;
    }
}

// A client that asks for "100 Continue" sends its body only after it, and the stand-in sent it
// before it judged the headers: a body it would refuse came anyway. A refusal decided on the
// headers now comes instead, and only a request that will be read is told to go on.
TEST_F(HostileClientTest, OnlyARequestThatWillBeReadIsToldToContinue) {
    const std::string expect = "Content-Type: application/json\r\nExpect: 100-continue\r\n";
    const struct {
        const char* name;
        std::string head;
        int status;
    } cases[] = {
        {"a body beyond the route's limit", head("POST", "/identity/sign-in", 1 << 20, expect), 413},
        {"another host",
         "POST /identity/sign-in HTTP/1.1\r\nHost: elsewhere.example\r\nContent-Length: 20\r\n" + expect +
             "\r\n",
         421},
        {"a large body without a token", head("POST", "/api/reader/sync", 1 << 20, expect), 401},
    };
    for (const auto& c : cases) {
        const std::string reply = exchange(c.head);
        EXPECT_EQ(statusOf(reply), c.status) << c.name << "\n" << reply;
        EXPECT_EQ(reply.find("100 Continue"), std::string::npos) << c.name << "\n" << reply;
    }

    const QString id = newId();
    const std::string json = R"({"id":")" + id.toStdString() + R"(","name":"Continued"})";
    RawConnection connection(server().port());
    ASSERT_TRUE(connection.send(
        head("POST", "/api/reader/spaces", qint64(json.size()),
             expect + "Connection: close\r\nAuthorization: Bearer " + token(userA).toStdString() + "\r\n")));
    EXPECT_EQ(connection.readReply(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(connection.send(json));
    const std::string reply = connection.readReply();
    EXPECT_EQ(statusOf(reply), 200) << reply;
    const auto spaces = server().library().spaces(userA);
    EXPECT_TRUE(std::any_of(spaces.begin(), spaces.end(), [&](const auto& s) { return s.id == id; }));
}

class HostileUploadTest : public HostileClientTest {
protected:
    void configure(StandinOptions& options) override {
        HostileClientTest::configure(options);
        // Only the floor rate, from the body's start, ends a slow body soon.
        options.bodyTimeoutMs = 60'000;
    }

    void SetUp() override {
        HostileClientTest::SetUp();
        space = server().library().createSpace(userA, SpaceSeed{});
    }

    // The path of a new upload link for `size` bytes.
    std::string presign(qint64 size) {
        const auto presigned = post("/api/reader/uploads/presign",
                                    QJsonObject{{QStringLiteral("spaceId"), space},
                                                {QStringLiteral("docId"), newId()},
                                                {QStringLiteral("size"), size}},
                                    userA, {{"x-tv-client", "reader"}});
        EXPECT_EQ(presigned ? presigned->status : 0, 200);
        return pathOf(json(presigned).value(QStringLiteral("uploadUrl")).toString());
    }

    QString space;
};

// The presigned PUT needs no token, and read 50 MB before it looked at its key. Now the key, its
// expiry and the announced length are checked first; none of these bodies is sent.
TEST_F(HostileUploadTest, UploadBodiesNeedALiveKeyBeforeTheyAreRead) {
    const qint64 size = 10 << 20;
    const std::string used = presign(100);
    ASSERT_EQ(client().Put(used, std::string(100, 'p'), "application/pdf")->status, 200);
    const std::string live = presign(size);
    const struct {
        const char* name;
        std::string path;
        qint64 length;
        int status;
    } cases[] = {
        {"an unknown key", "/upload/not-a-key", size, 403},
        {"a used key", used, size, 403},
        {"a length other than the presigned one", live, size + 1, 400},
    };
    for (const auto& c : cases) {
        const std::string reply =
            exchange(head("PUT", c.path, c.length, "Content-Type: application/pdf\r\n"));
        EXPECT_EQ(statusOf(reply), c.status) << c.name << "\n" << reply;
    }
    const std::string expiring = presign(size);
    server().context().advanceClock(3601);
    const std::string reply = exchange(head("PUT", expiring, size, "Content-Type: application/pdf\r\n"));
    EXPECT_EQ(statusOf(reply), 403) << "an expired key\n" << reply;
}

// A live key's body must come at the floor rate from its start, after a short grace: one that
// trickles in a byte at a time loses its connection then, not at the deadline of its 20 MB.
TEST_F(HostileUploadTest, ASlowBodyLosesItsConnectionSoonAfterItsGraceTime) {
    const qint64 size = 20 << 20; // 20 s at the floor rate
    RawConnection slow(server().port());
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(slow.send(head("PUT", presign(size), size, "Content-Type: application/pdf\r\n")));
    bool closed = false;
    // A byte every 20 ms for at most 5 s.
    for (int i = 0; i < 250 && !closed; ++i)
        closed = !slow.send("%") || slow.closedWithin(20);
    EXPECT_TRUE(closed);
    EXPECT_EQ(client().Get("/health")->status, 200);
}

// An uploaded document's title is kept as it was sent, or refused: a lone surrogate would come back
// as "?".
TEST_F(HostileUploadTest, AnUploadsTitleThatIsNotValidUnicodeIsRefused) {
    const QString doc = newId();
    const auto presigned = post("/api/reader/uploads/presign",
                                QJsonObject{{QStringLiteral("spaceId"), space},
                                            {QStringLiteral("docId"), doc},
                                            {QStringLiteral("size"), 100}},
                                userA, {{"x-tv-client", "reader"}});
    ASSERT_EQ(presigned ? presigned->status : 0, 200);
    const std::string put = pathOf(json(presigned).value(QStringLiteral("uploadUrl")).toString());
    ASSERT_EQ(client().Put(put, std::string(100, 'p'), "application/pdf")->status, 200);
    const auto complete = [&](const std::string& title) {
        return client().Post("/api/reader/uploads/complete", auth(userA, {{"x-tv-client", "reader"}}),
                             R"({"spaceId":")" + space.toStdString() + R"(","docId":")" + doc.toStdString() +
                                 R"(","title":")" + title + R"("})",
                             "application/json");
    };
    const auto refused = complete(R"(Order \ud800.pdf)");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << refused->body;
    EXPECT_EQ(complete("Order.pdf")->status, 200);
}

// The injected-fault route answers only requests a fault sent there.
TEST_F(HostileClientTest, TheFaultRouteIsNotReachableByItsPath) {
    auto c = client();
    for (const auto& reply :
         {c.Get("/__standin__/injected-fault"), c.Post("/__standin__/injected-fault"),
          c.Put("/__standin__/injected-fault"), c.Delete("/__standin__/injected-fault")}) {
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404);
    }
}

class StorageLimitTest : public HostileUploadTest {
protected:
    void configure(StandinOptions& options) override {
        HostileUploadTest::configure(options);
        options.maxStoredBytesPerUser = 8000;
    }
};

// What one user may keep on the server is bounded: presigned uploads count before their bytes
// come, and sync pushes by their size.
TEST_F(StorageLimitTest, StorageBeyondTheUsersLimitIsRefused) {
    const std::string first = presign(5000);
    const auto over = post("/api/reader/uploads/presign",
                           QJsonObject{{QStringLiteral("spaceId"), space},
                                       {QStringLiteral("docId"), newId()},
                                       {QStringLiteral("size"), 5000}},
                           userA, {{"x-tv-client", "reader"}});
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 507);
    EXPECT_EQ(client().Put(first, std::string(5000, 'p'), "application/pdf")->status, 200);

    auto push = [&](const QString& user, int bytes) {
        const QString id = newId();
        const QJsonObject change{
            {QStringLiteral("entityType"), QStringLiteral("link")},
            {QStringLiteral("entityId"), id},
            {QStringLiteral("op"), QStringLiteral("delete")},
            {QStringLiteral("at"), QStringLiteral("2025-02-19T00:00:00Z")},
            {QStringLiteral("pad"), QString(bytes, u'x')},
        };
        return post("/api/reader/sync",
                    QJsonObject{{QStringLiteral("spaceId"), space},
                                {QStringLiteral("cursor"), 0},
                                {QStringLiteral("changes"), QJsonArray{change}}},
                    user);
    };
    EXPECT_EQ(push(userA, 4000)->status, 507);
    EXPECT_EQ(push(userA, 100)->status, 200);
    // Another user's room is their own.
    EXPECT_EQ(push(userB, 4000)->status, 200);
}

} // namespace
