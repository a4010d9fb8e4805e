/*
 * Tests of the request frame that every backend call goes through: how endpoint URLs are built,
 * how replies are judged by status, and how refusals carry their status, body and messages. Most
 * tests run over HTTP through the ApiTest fixture, whose fault rules shape individual replies and
 * whose request log shows what reached the server. They also cover the bearer token: it is fetched
 * once per request, left off when there is none, and never carried to another origin. Other tests
 * check time-outs, closed connections, managers or transports that go away mid-call, and the byte
 * bound on reply bodies, including compressed ones.
 */
#include "core/ApiRequestFrame.h"

#include "ApiTestSupport.h"
#include "FaultRule.h"

#include <QElapsedTimer>

namespace {

using standin::FaultRule;

// A base with or without a trailing slash gives the same URL, and a path prefix in the base is
// kept in front of the endpoint path rather than replaced by it.
TEST(ApiRequestFrame, PathsAreAppendedToTheBaseUrlAsSegments) {
    const struct {
        const char* base;
        const char* expected;
    } cases[] = {
        {"https://api.example.in", "https://api.example.in/api/reader/spaces/A/documents"},
        {"https://api.example.in/", "https://api.example.in/api/reader/spaces/A/documents"},
        {"https://api.example.in/tavrin", "https://api.example.in/tavrin/api/reader/spaces/A/documents"},
        {"https://api.example.in/tavrin/", "https://api.example.in/tavrin/api/reader/spaces/A/documents"},
        {"http://127.0.0.1:8765", "http://127.0.0.1:8765/api/reader/spaces/A/documents"},
    };
    // Every base is given the same relative path, so only the joining of base and path differs
    // between cases.
    for (const auto& c : cases)
        EXPECT_EQ(ApiRequestFrame::endpointUrl(QUrl(c.base), "api/reader/spaces/A/documents").toString(),
                  QString::fromLatin1(c.expected));
}

// The success range here is 200 to 299 inclusive: 199 and 300 both fail, and so do a 304 and any
// status above it.
TEST(ApiRequestFrame, RepliesOutsideTheSuccessRangeBecomeServerErrorsWithTheirBodyText) {
    const struct {
        int status;
        const char* body;
        const char* expectedBody;
        bool ok;
    } cases[] = {
        {200, "{}", "{}", true},
        {204, "", "", true},
        {299, "", "", true},
        {199, "x", "x", false},
        {304, "", "", false},
        {300, "moved", "moved", false},
        {404, "nope", "nope", false},
        {500, "<html>", "<html>", false},
        {502, "\xff\xfe bad utf-8", "", false}, // not UTF-8: the empty text
    };
    for (const auto& c : cases) {
        // judge gets an ApiReply built from a status and the raw body bytes; a failing reply
        // becomes a SyncTransportError holding the status and the body as text.
        auto judged = ApiRequestFrame::judge(ApiReply{c.status, QByteArray(c.body)});
        EXPECT_EQ(judged.hasValue(), c.ok) << c.status;
        if (!c.ok) {
            EXPECT_EQ(std::get<SyncTransportError>(judged.error()),
                      SyncTransportError::server(c.status, QString::fromUtf8(c.expectedBody)));
        }
    }
    // A reply with no status at all is a bad response whatever its body holds, not a server error.
    EXPECT_EQ(std::get<SyncTransportError>(ApiRequestFrame::judge(ApiReply{std::nullopt, "x"}).error()),
              SyncTransportError::badResponse());
    // The second argument lists extra statuses to accept, so a 404 that is listed there passes as
    // a value.
    EXPECT_TRUE(ApiRequestFrame::judge(ApiReply{404, {}}, {404}).hasValue());
}

using ApiRequestFrameOverHttp = ApiTest;

// The server message comes from the JSON "error" field whatever the status. The too-large message
// is set only for 413: it is the JSON message when there is one, a generic sentence for an HTML
// body, and the empty text for an empty "error". Per this table, 403, 413 and 429 count as
// permanent refusals, while 400, 404, 422, 500, 503 and 304 do not.
TEST_F(ApiRequestFrameOverHttp, ServerRefusalsCarryStatusBodyMessageAndPermanence) {
    const struct {
        int status;
        QByteArray body;
        QByteArray contentType;
        std::optional<QString> serverMessage;
        std::optional<QString> tooLargeMessage;
        bool permanent;
    } cases[] = {
        {403, R"({"error":"This space belongs to another account."})", "application/json",
         QStringLiteral("This space belongs to another account."), std::nullopt, true},
        {413, "<html><body>Request Entity Too Large</body></html>", "text/html", std::nullopt,
         QStringLiteral("That file is too large to upload."), true},
        {413, R"({"error":"Files over 50 MB cannot be uploaded."})", "application/json",
         QStringLiteral("Files over 50 MB cannot be uploaded."),
         QStringLiteral("Files over 50 MB cannot be uploaded."), true},
        {413, R"({"error":""})", "application/json", std::nullopt, QStringLiteral(""), true},
        {429, R"({"error":"Too many requests."})", "application/json", QStringLiteral("Too many requests."),
         std::nullopt, true},
        {500, "<html><body>Internal Server Error</body></html>", "text/html", std::nullopt, std::nullopt,
         false},
        {503, R"({"error":"Down for maintenance."})", "application/json",
         QStringLiteral("Down for maintenance."), std::nullopt, false},
        {404, R"({"error":"No such space."})", "application/json", QStringLiteral("No such space."),
         std::nullopt, false},
        {400, R"({"error":"Malformed."})", "application/json", QStringLiteral("Malformed."), std::nullopt,
         false},
        {422, R"({"error":"Unprocessable."})", "application/json", QStringLiteral("Unprocessable."),
         std::nullopt, false},
        {304, "", "text/plain", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        faults().add(FaultRule::reply("GET", "/api/reader/spaces", c.status, c.body, c.contentType));
        auto result = await(transport().spaces());
        const SyncTransportError* error = transportError(result);
        ASSERT_NE(error, nullptr) << c.status << ": " << describeResult(result);
        // The error's equality covers the status and the whole body text, whatever the content
        // type, so an HTML page is kept word for word.
        EXPECT_EQ(*error, SyncTransportError::server(c.status, QString::fromUtf8(c.body)));
        EXPECT_EQ(error->serverMessage(), c.serverMessage) << c.status;
        EXPECT_EQ(error->tooLargeMessage(), c.tooLargeMessage) << c.status;
        EXPECT_EQ(error->isPermanentRefusal(), c.permanent) << c.status;
    }
}

// The body is not valid UTF-8, so the error holds the empty text rather than partly decoded
// characters.
TEST_F(ApiRequestFrameOverHttp, AReplyBodyThatIsNotUtf8IsReadAsTheEmptyText) {
    faults().add(
        FaultRule::reply("GET", "/api/reader/cases", 500, QByteArray("\xc3\x28 broken", 9), "text/plain"));
    auto result = await(transport().cases());
    ASSERT_NE(transportError(result), nullptr) << describeResult(result);
    EXPECT_EQ(*transportError(result), SyncTransportError::server(500, QString()));
}

// A provider that yields no token does not stop the call. The request goes out with no
// Authorization header, and the backend's 401 comes back as an ordinary server error.
TEST_F(ApiRequestFrameOverHttp, WithoutATokenTheRequestGoesOutBareAndTheBackendsRefusalIsRead) {
    CountingTokenProvider nobody(std::nullopt);
    APISyncTransport signedOut(baseUrl(), nobody.provider());
    auto result = await(signedOut.spaces());

    // The provider is still asked exactly once, even though it has no token to give.
    EXPECT_EQ(nobody.calls(), 1);
    const auto sent = requestsTo("/api/reader/spaces");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].hasHeader("Authorization"));
    const SyncTransportError* error = transportError(result);
    ASSERT_NE(error, nullptr) << describeResult(result);
    EXPECT_EQ(error->status, 401);
    EXPECT_TRUE(error->serverMessage().has_value());
    // A 401 is not a permanent refusal, so signing in again and retrying stays possible.
    EXPECT_FALSE(error->isPermanentRefusal());
}

// Three calls mean three token requests: no token is cached from one request to the next.
TEST_F(ApiRequestFrameOverHttp, TheTokenIsAwaitedOncePerRequestAndSentAsBearer) {
    const APISyncTransport client = transport();
    ASSERT_TRUE(await(client.ensureSpace(QUuid::createUuid(), "One")).hasValue());
    await(client.spaces());
    await(client.cases());
    EXPECT_EQ(tokens().calls(), 3);

    const auto posted = requestsTo("/api/reader/spaces");
    // ensureSpace POSTs to the same path that spaces() GETs, so two requests reach it. Only the
    // POST, which has a body, carries a JSON content type.
    ASSERT_EQ(posted.size(), 2u);
    for (const auto& request : requests())
        EXPECT_EQ(request.header("Authorization"), "Bearer " + issuedToken());
    EXPECT_EQ(posted[0].method, "POST");
    EXPECT_EQ(posted[0].header("Content-Type"), "application/json");
    EXPECT_EQ(posted[1].method, "GET");
    EXPECT_FALSE(posted[1].hasHeader("Content-Type"));
}

// The rule is persistent, so every attempt on this path has its connection closed. The result is a
// network failure with Qt's own error code, not a server error.
TEST_F(ApiRequestFrameOverHttp, AClosedConnectionIsTheNetworksOwnError) {
    faults().add(FaultRule::closeConnection("GET", "/api/reader/cases").persistent());
    auto result = await(transport().cases());
    const NetworkFailure* failure = networkFailure(result);
    ASSERT_NE(failure, nullptr) << describeResult(result);
    EXPECT_EQ(failure->code, QNetworkReply::RemoteHostClosedError);
    EXPECT_FALSE(failure->description.isEmpty());
}

// With a 250 ms time-out, the 3000 ms bound on elapsed time shows that the client ended the
// request itself rather than waiting for the held reply.
TEST_F(ApiRequestFrameOverHttp, ARequestThatTransfersNothingWithinItsTimeOutFails) {
    // Held until the test ends: only the client's own time-out can end the request.
    faults().add(FaultRule::hold("GET", "/api/reader/cases"));
    ApiTimeouts timeouts;
    timeouts.request = std::chrono::milliseconds(250);
    QElapsedTimer elapsed;
    elapsed.start();
    auto result = await(transport(timeouts).cases());
    const NetworkFailure* failure = networkFailure(result);
    ASSERT_NE(failure, nullptr) << describeResult(result);
    EXPECT_EQ(failure->code, QNetworkReply::TimeoutError);
    EXPECT_EQ(failure->description, "The request timed out.");
    EXPECT_LT(elapsed.elapsed(), 3000);
}

// The refused bases are plain HTTP to a host that is not loopback, other schemes, an invalid URL
// and an empty one. Each of them fails before the token provider is asked, so the token can
// neither be sent nor show up in the message.
TEST_F(ApiRequestFrameOverHttp, BaseUrlsThatAreNeitherHttpsNorLoopbackHttpAreRefusedBeforeAnything) {
    for (const char* base : {"http://api.example.in", "http://10.0.0.7:8765", "ftp://127.0.0.1:21",
                             "file:///tmp", "not a url", ""}) {
        CountingTokenProvider provider(QStringLiteral("secret-token"));
        APISyncTransport insecure(QUrl(base), provider.provider());
        auto result = await(insecure.spaces());
        const NetworkFailure* failure = networkFailure(result);
        ASSERT_NE(failure, nullptr) << base << ": " << describeResult(result);
        EXPECT_FALSE(failure->description.contains("secret-token"));
        EXPECT_EQ(provider.calls(), 0) << base;
    }
    // After all six bases, the server has logged no request at all.
    EXPECT_TRUE(requests().empty());
}

// Another origin that a backend reply redirects to must never see the bearer token. "localhost" is
// another origin than "127.0.0.1", though it reaches the same stand-in, whose log shows what arrived.
TEST_F(ApiRequestFrameOverHttp, TheTokenDoesNotFollowARedirectToAnotherOrigin) {
    // Same port, but the host "localhost" instead of the base's address, so the redirect target is
    // another origin.
    const QString elsewhere = QStringLiteral("http://localhost:%1/elsewhere").arg(baseUrl().port());
    faults().add(FaultRule::redirect("GET", "/api/reader/spaces", 307, elsewhere.toUtf8()));
    auto result = await(transport().spaces());
    EXPECT_FALSE(result.hasValue());
    // The test passes whether or not the redirect was followed; whatever did reach the other
    // origin must carry no Authorization header.
    for (const auto& request : requestsTo("/elsewhere"))
        EXPECT_FALSE(request.hasHeader("Authorization"));
    // The original endpoint was hit exactly once, so the redirect did not cause the request to be
    // sent to it again.
    EXPECT_EQ(requestsTo("/api/reader/spaces").size(), 1u);
}

// A DELETE sent through the frame keeps both its JSON body and its content type, as well as the
// bearer header.
TEST_F(ApiRequestFrameOverHttp, ADeleteCarriesItsBodyAndTheToken) {
    faults().add(FaultRule::reply("DELETE", "/api/reader/things", 200, "{}"));
    const ApiSession session{baseUrl(), tokens().provider(), nullptr, {}};
    ApiRequest request =
        ApiRequestFrame::backendRequest(session, "DELETE", QStringLiteral("api/reader/things"));
    ApiRequestFrame::setJsonBody(request, QByteArrayLiteral(R"({"confirm":"DELETE"})"));
    const auto reply = await(ApiRequestFrame::send(session, std::move(request)));
    ASSERT_TRUE(reply.hasValue()) << describeResult(reply);
    EXPECT_EQ(reply->status, 200);
    const auto arrived = requestsTo("/api/reader/things");
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].method, "DELETE");
    EXPECT_EQ(arrived[0].body, QByteArrayLiteral(R"({"confirm":"DELETE"})"));
    EXPECT_EQ(arrived[0].header("Content-Type"), "application/json");
    EXPECT_EQ(arrived[0].header("Authorization"), "Bearer " + issuedToken());
}

// Bodies with passwords or codes are never sent again, not even within the origin: the redirect
// itself comes back as the reply.
TEST_F(ApiRequestFrameOverHttp, ARequestThatFollowsNoRedirectGetsTheRedirectAsItsReply) {
    // The redirect points into the same origin, so only the None policy keeps the request from
    // being sent there.
    const QString sameOrigin = baseUrl().toString() + QStringLiteral("/api/elsewhere");
    faults().add(FaultRule::redirect("POST", "/api/secret", 307, sameOrigin.toUtf8()));
    const ApiSession session{baseUrl(), {}, nullptr, {}};
    ApiRequest request = ApiRequestFrame::backendRequest(session, "POST", QStringLiteral("api/secret"));
    // Redirects::None makes send return the 307 as the reply instead of following it.
    request.redirects = ApiRequest::Redirects::None;
    ApiRequestFrame::setJsonBody(request, QByteArrayLiteral(R"({"password":"p"})"));
    const auto reply = await(ApiRequestFrame::send(session, std::move(request)));
    ASSERT_TRUE(reply.hasValue()) << describeResult(reply);
    EXPECT_EQ(reply->status, 307);
    // The redirect target got no request, so the password body went out only once.
    EXPECT_TRUE(requestsTo("/api/elsewhere").empty());
}

// The manager is deleted while the server holds the reply, so the pending network reply goes with
// it.
TEST_F(ApiRequestFrameOverHttp, AManagerDestroyedMidRequestEndsTheCallWithAFailure) {
    const int hold = faults().add(FaultRule::hold("GET", "/api/reader/cases"));
    auto* manager = new QNetworkAccessManager;
    const APISyncTransport client(baseUrl(), tokens().provider(), manager);
    auto running = client.cases();
    // The manager is deleted only after the server has caught the request, which makes the
    // deletion fall mid-request.
    ASSERT_TRUE(waitUntil([&] { return faults().held(hold) == 1; }));
    delete manager;
    // The hold is released only after the deletion, so no reply can finish the call first.
    faults().release(hold);
    auto result = await(std::move(running));
    EXPECT_NE(networkFailure(result), nullptr) << describeResult(result);
}

// All four calls start before any is awaited, and the transport goes out of scope before any of
// them finishes; each must still succeed and reach the server.
TEST_F(ApiRequestFrameOverHttp, CallsOfOneTransportRunTogetherAndOutliveIt) {
    std::vector<QCoro::Task<Result<QList<RemoteCase>, TransportFailure>>> running;
    {
        const APISyncTransport shortLived = transport();
        for (int i = 0; i < 4; ++i)
            running.push_back(shortLived.cases());
    }
    for (auto& task : running) {
        auto result = await(std::move(task));
        EXPECT_TRUE(result.hasValue()) << describeResult(result);
    }
    EXPECT_EQ(requestsTo("/api/reader/cases").size(), 4u);
}

// The bound applies to the body after decoding: a small compressed body that inflates past the
// limit fails, and a reply of exactly the limit is allowed.
TEST_F(ApiRequestFrameOverHttp, AReplyPastItsBoundIsCutOffThereAndFailsClearly) {
    constexpr qint64 limit = 1000;
    // A zlib stream that inflates to `size` bytes while a few dozen cross the wire.
    const auto deflated = [](qsizetype size) {
        // qCompress puts a four-byte length in front of its zlib stream; mid(4) drops it, leaving
        // a body that fits Content-Encoding "deflate".
        return qCompress(QByteArray(size, ' '), 9).mid(4);
    };
    const struct {
        const char* name;
        int status;
        QByteArray body;
        QByteArray encoding;
        bool ok;
    } cases[] = {
        {"exactly the bound", 200, QByteArray(limit, 'x'), {}, true},
        {"one byte over, announced", 200, QByteArray(limit + 1, 'x'), {}, false},
        {"an error reply over the bound", 500, QByteArray(limit + 1, 'x'), {}, false},
        {"small on the wire, exactly the bound inflated", 200, deflated(limit), "deflate", true},
        {"small on the wire, past the bound inflated", 200, deflated(64 * limit), "deflate", false},
    };
    for (const auto& c : cases) {
        FaultRule rule = FaultRule::reply("GET", "/api/big", c.status, c.body, "text/plain");
        if (!c.encoding.isEmpty())
            rule = rule.withHeader("Content-Encoding", c.encoding);
        faults().add(rule);
        ApiSession session;
        session.baseURL = baseUrl();
        ApiRequest request = ApiRequestFrame::backendRequest(session, "GET", QStringLiteral("api/big"));
        request.maxReplyBytes = limit;
        // This is the case the bound is there for: 64 times the limit inflated, that is 64000
        // bytes, from a short body on the wire.
        auto reply = await(ApiRequestFrame::send(session, request));
        EXPECT_EQ(reply.hasValue(), c.ok) << c.name << ": " << describeResult(reply);
        if (c.ok) {
            // For the deflated case this is the inflated size: 1000 spaces, not the bytes that
            // crossed the wire.
            EXPECT_EQ(reply->body.size(), limit) << c.name;
            continue;
        }
        // The 500 case also fails with replyTooLarge rather than a server error, so the size check
        // comes before the status is judged.
        EXPECT_EQ(reply.error(), ApiRequestFrame::replyTooLarge(limit)) << c.name;
    }
    // 8 * 1024 * 1024 bytes is described as "8 MB", so the message counts megabytes in units of
    // 1024 * 1024.
    EXPECT_EQ(describe(ApiRequestFrame::replyTooLarge(8 * 1024 * 1024)),
              "The server's reply was larger than 8 MB.");
}

TEST_F(ApiRequestFrameOverHttp, AnEndpointOfRecordsRefusesAReplyPastItsBound) {
    // The body is kRecordReplyBytes spaces plus two brackets, so it is two bytes past the bound
    // that cases() applies.
    faults().add(FaultRule::reply("GET", "/api/reader/cases", 200,
                                  "[" + QByteArray(ApiRequest::kRecordReplyBytes, ' ') + "]"));
    auto result = await(transport().cases());
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), ApiRequestFrame::replyTooLarge(ApiRequest::kRecordReplyBytes));
}

} // namespace
