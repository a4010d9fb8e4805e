/*
 * Tests the three-step document upload of APISyncTransport. First a signed POST to presign returns
 * an upload URL. Then the file bytes go by PUT to that URL without the bearer token or client
 * header. Last, a signed POST to complete registers the document. Each test starts from an ensured
 * space and a cleared request log, then lets the server's real routes answer or injects replies
 * per step through the fault injector. Failures are checked for where they stop the chain and for
 * whether a 413 keeps its message and counts as permanent.
 */
#include "ApiTestSupport.h"
#include "FaultRule.h"

namespace {

using standin::FaultRule;

// Request bodies carry ids as uppercase text without braces, so expected bodies are built the same
// way.
QString upper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A small PDF-shaped payload whose byte length is what the presign body's size must equal.
const QByteArray kPdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n");

class ApiUpload : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        space = QUuid::createUuid();
        doc = QUuid::createUuid();
        // ensureSpace asks for a token too, which is why the first test expects three token calls.
        // clearRequests then drops its request so each test counts only the upload's requests.
        ASSERT_TRUE(await(transport().ensureSpace(space, QStringLiteral("Matter"))).hasValue());
        server().clearRequests();
    }

    // Serves all three steps from injected replies; the upload goes to putPath on the stand-in.
    void fakeAllSteps(const QByteArray& presignReply) {
        faults().add(FaultRule::reply("POST", "/api/reader/uploads/presign", 200, presignReply));
        // Faking the PUT at putPath keeps the upload on the test server, where it is recorded like
        // the other two steps.
        faults().add(FaultRule::reply("PUT", putPath, 200, ""));
        faults().add(FaultRule::reply("POST", "/api/reader/uploads/complete", 200, R"({"success": true})"));
    }
    // The reply carries expiresIn and success beside uploadUrl, which
    // ExtraKeysBesideTheUploadUrlAreIgnored relies on.
    QByteArray presignReplyTo(const QString& url) const {
        return QStringLiteral(R"({"uploadUrl": "%1", "expiresIn": 900, "success": true})").arg(url).toUtf8();
    }
    // An absolute URL on the test server's own origin, the base URL followed by putPath, so it
    // passes the transport's check on upload URLs.
    QString putUrl() const { return baseUrl().toString() + putPath; }

    QUuid space;
    QUuid doc;
    const QString putPath = QStringLiteral("/test-upload-target/key123");
};

// Uses the real routes with no injected faults, so the final spaceContents read shows that
// complete registered this doc.
TEST_F(ApiUpload, ThreeStepsInOrderWithTheFileSentWithoutTheToken) {
    auto uploaded = await(transport().uploadDocument(space, doc, QStringLiteral("Rejoinder.pdf"), kPdf));
    ASSERT_TRUE(uploaded.hasValue()) << describeResult(uploaded);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    const auto& presign = sent[0];
    EXPECT_EQ(presign.method, "POST");
    EXPECT_EQ(presign.path, "/api/reader/uploads/presign");
    EXPECT_EQ(presign.header("x-tv-client"), "reader");
    EXPECT_EQ(presign.header("Content-Type"), "application/json");
    EXPECT_EQ(presign.header("Authorization"), "Bearer " + issuedToken());
    EXPECT_EQ(bodyOf(presign),
              (QJsonObject{{"spaceId", upper(space)}, {"docId", upper(doc)}, {"size", qint64(kPdf.size())}}));

    const auto& put = sent[1];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.header("Content-Type"), "application/pdf");
    // The PUT goes to a presigned URL, so neither the bearer token nor the client header may
    // travel with the file.
    EXPECT_FALSE(put.hasHeader("Authorization"));
    EXPECT_FALSE(put.hasHeader("x-tv-client"));
    EXPECT_EQ(put.body, kPdf);

    const auto& complete = sent[2];
    EXPECT_EQ(complete.method, "POST");
    EXPECT_EQ(complete.path, "/api/reader/uploads/complete");
    EXPECT_EQ(complete.header("x-tv-client"), "reader");
    EXPECT_EQ(complete.header("Authorization"), "Bearer " + issuedToken());
    EXPECT_EQ(bodyOf(complete),
              (QJsonObject{{"spaceId", upper(space)}, {"docId", upper(doc)}, {"title", "Rejoinder.pdf"}}));

    EXPECT_EQ(tokens().calls(), 3); // ensureSpace in SetUp, then presign and complete: not the PUT

    auto contents = await(transport().spaceContents(space));
    ASSERT_TRUE(contents.hasValue()) << describeResult(contents);
    ASSERT_EQ(contents->uploads.size(), 1);
    EXPECT_EQ(contents->uploads.at(0).clientDocId, doc);
}

// An empty file must still send size 0 rather than drop the key, and toInteger(-1) makes a missing
// key fail the check.
TEST_F(ApiUpload, AnEmptyFileIsSizeZeroAndAnEmptyPut) {
    fakeAllSteps(presignReplyTo(putUrl()));
    auto uploaded = await(transport().uploadDocument(space, doc, QStringLiteral("Empty.pdf"), QByteArray()));
    ASSERT_TRUE(uploaded.hasValue()) << describeResult(uploaded);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(bodyOf(sent[0]).value("size").toInteger(-1), 0);
    EXPECT_EQ(sent[1].path, putPath);
    EXPECT_TRUE(sent[1].body.isEmpty());
}

// A presign reply without an upload URL we may use fails before any byte of the file leaves.
TEST_F(ApiUpload, APresignReplyWithoutAUsableUploadUrlIsABadResponse) {
    // Each reply is unusable for its own reason: not JSON, not an object, the wrong key, a wrong
    // type, empty, null, or a URL that is relative or whose scheme or host is refused.
    const QByteArray replies[] = {
        "not json",
        R"(["https://uploads.example.in/put"])",
        R"({"url": "https://uploads.example.in/put"})",
        R"({"uploadUrl": 42})",
        R"({"uploadUrl": ""})",
        R"({"uploadUrl": null})",
        R"({"uploadUrl": "http://uploads.example.in/put?key=1"})", // plain http to another host
        R"({"uploadUrl": "file:///home/user/Documents/imports/x.pdf"})",
        R"({"uploadUrl": "ftp://127.0.0.1/put"})",
        R"({"uploadUrl": "/relative/put"})",
    };
    // Clearing the log each round lets the one-request check see only this round's presign; a
    // fresh presign rule is added every round.
    for (const QByteArray& reply : replies) {
        server().clearRequests();
        faults().add(FaultRule::reply("POST", "/api/reader/uploads/presign", 200, reply));
        auto uploaded = await(transport().uploadDocument(space, doc, QStringLiteral("x.pdf"), kPdf));
        ASSERT_NE(transportError(uploaded), nullptr)
            << reply.toStdString() << ": " << describeResult(uploaded);
        EXPECT_EQ(*transportError(uploaded), SyncTransportError::badResponse()) << reply.toStdString();
        // Only the presign arrived, so the file was never sent.
        EXPECT_EQ(requests().size(), 1u) << reply.toStdString();
    }
}

TEST_F(ApiUpload, ExtraKeysBesideTheUploadUrlAreIgnored) {
    fakeAllSteps(presignReplyTo(putUrl()));
    auto uploaded = await(transport().uploadDocument(space, doc, QStringLiteral("x.pdf"), kPdf));
    EXPECT_TRUE(uploaded.hasValue()) << describeResult(uploaded);
    ASSERT_EQ(requests().size(), 3u);
    EXPECT_EQ(requests()[1].path, putPath);
}

// A 403 with an XML body must come back as a server error carrying that body verbatim, and as
// permanent.
TEST_F(ApiUpload, ARefusedPutStopsBeforeComplete) {
    faults().add(FaultRule::reply("POST", "/api/reader/uploads/presign", 200, presignReplyTo(putUrl())));
    faults().add(
        FaultRule::reply("PUT", putPath, 403, "<Error><Code>AccessDenied</Code></Error>", "application/xml"));
    auto uploaded = await(transport().uploadDocument(space, doc, QStringLiteral("x.pdf"), kPdf));
    ASSERT_NE(transportError(uploaded), nullptr) << describeResult(uploaded);
    EXPECT_EQ(*transportError(uploaded),
              SyncTransportError::server(403, "<Error><Code>AccessDenied</Code></Error>"));
    EXPECT_TRUE(transportError(uploaded)->isPermanentRefusal());
    EXPECT_TRUE(requestsTo("/api/reader/uploads/complete").empty());
}

TEST_F(ApiUpload, TooLargeRefusalsCarryTheirMessageFromAnyStep) {
    // A 413 at presign made by replyError keeps its own message. A 413 at complete with an HTML
    // body falls back to a fixed too-large text. requestsMade, 1 or 3, shows where the chain
    // stopped.
    const struct {
        const char* step;
        std::function<void()> inject;
        QString expected;
        size_t requestsMade;
    } cases[] = {
        {"presign",
         [&] {
             faults().add(FaultRule::replyError("POST", "/api/reader/uploads/presign", 413,
                                                "Files over 50 MB cannot be "
                                                "uploaded."));
         },
         QStringLiteral("Files over 50 MB cannot be uploaded."), 1},
        {"complete",
         [&] {
             faults().add(
                 FaultRule::reply("POST", "/api/reader/uploads/presign", 200, presignReplyTo(putUrl())));
             faults().add(FaultRule::reply("PUT", putPath, 200, ""));
             faults().add(FaultRule::reply("POST", "/api/reader/uploads/complete", 413,
                                           "<html>too big</html>", "text/html"));
         },
         QStringLiteral("That file is too large to upload."), 3},
    };
    for (const auto& c : cases) {
        server().clearRequests();
        // Clearing both the log and the fault rules keeps one case's leftovers from reaching the
        // next.
        faults().clear();
        c.inject();
        auto uploaded = await(transport().uploadDocument(space, doc, QStringLiteral("x.pdf"), kPdf));
        ASSERT_NE(transportError(uploaded), nullptr) << c.step << ": " << describeResult(uploaded);
        EXPECT_EQ(transportError(uploaded)->status, 413) << c.step;
        EXPECT_EQ(transportError(uploaded)->tooLargeMessage(), c.expected) << c.step;
        EXPECT_TRUE(transportError(uploaded)->isPermanentRefusal());
        EXPECT_EQ(requests().size(), c.requestsMade) << c.step;
    }
}

// The stand-in's own size limit, through its real presign route.
class ApiUploadWithSmallLimit : public ApiUpload {
protected:
    // 16 bytes is below kPdf's size, so the server's real presign route refuses with 413.
    void configure(standin::StandinOptions& options) override { options.maxUploadBytes = 16; }
};

TEST_F(ApiUploadWithSmallLimit, TheBackendsTooLargeRefusalIsPermanentAndNothingIsPut) {
    auto uploaded = await(transport().uploadDocument(space, doc, QStringLiteral("big.pdf"), kPdf));
    ASSERT_NE(transportError(uploaded), nullptr) << describeResult(uploaded);
    EXPECT_EQ(transportError(uploaded)->status, 413);
    EXPECT_TRUE(transportError(uploaded)->tooLargeMessage().has_value());
    EXPECT_TRUE(transportError(uploaded)->isPermanentRefusal());
    // Only the presign reached the server.
    EXPECT_EQ(requests().size(), 1u);
}

} // namespace
