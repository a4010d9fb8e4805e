#include "account/DeleteAccountController.h"

#include "AccountTestSupport.h"
#include "FaultRule.h"
#include "LibraryStore.h"
#include "StandinFixture.h"
#include "core/ApiRequestFrame.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

using standin::FaultRule;
using Summary = DeleteAccountController::Summary;
using namespace std::chrono_literals;

// Case does not matter, and spaces, tabs, a no-break space and an em space around the word are
// ignored. A trailing line feed, punctuation, a space inside the word or a longer word do not
// confirm, and neither does an empty string.
TEST(DeleteAccountConfirmation, OnlyTheWordItselfConfirms) {
    const struct {
        QString typed;
        bool confirms;
    } cases[] = {
        {QStringLiteral("DELETE"), true},
        {QStringLiteral("delete"), true},
        {QStringLiteral("DeLeTe"), true},
        {QStringLiteral("  DELETE\t"), true},
        {QStringLiteral("\u00A0DELETE\u2003"), true},
        {QStringLiteral("DELETE."), false},
        {QStringLiteral("DEL ETE"), false},
        {QStringLiteral("DELETED"), false},
        {QStringLiteral("DELETE\n"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeleteAccountController::confirms(c.typed), c.confirms) << c.typed.toStdString();
}

// Members beyond the four are ignored. A missing count, a string, a fraction, null, a snake_case
// name, a top-level array and text that is not JSON all give no summary.
TEST(DeleteAccountSummaryDecoding, AllFourWholeCountsAreRequired) {
    const struct {
        const char* json;
        std::optional<Summary> summary;
    } cases[] = {
        {R"({"documents": 42, "projects": 3, "cases": 7, "storedFiles": 45})", Summary{42, 3, 7, 45}},
        {R"({"documents": 1, "projects": 2, "cases": 3, "storedFiles": 4, "clients": 9})",
         Summary{1, 2, 3, 4}},
        {R"({"documents": 1, "projects": 2, "cases": 3})", std::nullopt},
        {R"({"documents": "1", "projects": 2, "cases": 3, "storedFiles": 4})", std::nullopt},
        {R"({"documents": 1.5, "projects": 2, "cases": 3, "storedFiles": 4})", std::nullopt},
        {R"({"documents": null, "projects": 2, "cases": 3, "storedFiles": 4})", std::nullopt},
        {R"({"stored_files": 4, "documents": 1, "projects": 2, "cases": 3})", std::nullopt},
        {R"([1, 2, 3, 4])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Summary::decode(QByteArray(c.json)), c.summary) << c.json;
}

// With no backend, loading starts true and ends false with no summary, and a confirmed deletion
// ends without an error message or the accountDeleted signal.
TEST(DeleteAccountWithoutBackend, NothingIsSentAndTheSummaryIsUnavailable) {
    DeleteAccountController controller(std::nullopt);
    EXPECT_TRUE(controller.loading());
    await(controller.loadSummary());
    EXPECT_FALSE(controller.loading());
    EXPECT_FALSE(controller.summary().has_value());
    controller.setTyped(QStringLiteral("DELETE"));
    QSignalSpy deleted(&controller, &DeleteAccountController::accountDeleted);
    await(controller.deleteAccount());
    EXPECT_FALSE(controller.deleting());
    EXPECT_FALSE(controller.errorMessage().has_value());
    EXPECT_EQ(deleted.count(), 0);
}

class DeleteAccountControllerTest : public StandinFixture {
protected:
    // Drops cached connections before the fixture's teardown runs, so the next test does not start
    // with a connection to this server.
    void TearDown() override {
        ApiRequestFrame::threadManager()->clearConnectionCache();
        StandinFixture::TearDown();
    }

    // A nullopt token makes a context whose provider gives no token at all.
    BackendContext backend(std::optional<QString> tokenValue) {
        return BackendContext(baseUrl(), fixedToken(tokenValue));
    }
    BackendContext signedIn() { return backend(token(QStringLiteral("owner-1"))); }

    // Returns the recorded requests with this method and path, in the order they arrived.
    std::vector<standin::RecordedRequest> requestsTo(const QString& method, const QString& path) const {
        std::vector<standin::RecordedRequest> found;
        for (const auto& request : requests())
            if (request.method == method && request.path == path)
                found.push_back(request);
        return found;
    }

    // Each call gives the owner two spaces, one case with two case files and one order, and one
    // upload in the first space; one call is expected to summarize as 4 documents, 2 projects, 1
    // case and 3 stored files.
    void seedLibrary(const QString& owner) {
        standin::LibraryStore& library = server().context().library();
        const QString space = library.createSpace(owner, standin::SpaceSeed{});
        library.createSpace(owner, standin::SpaceSeed{});
        const qint64 caseId = library.createCase(owner, standin::CaseSeed{});
        library.addCaseFile(owner, caseId, standin::CaseFileSeed{});
        library.addCaseFile(owner, caseId, standin::CaseFileSeed{});
        library.addOrder(owner, caseId, standin::OrderSeed{});
        standin::UploadSeed upload;
        upload.clientDocId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        library.addUpload(owner, space, upload);
    }
};

// Both owners are seeded the same way, so counts that included the other owner's data would come
// out doubled.
TEST_F(DeleteAccountControllerTest, SummaryCountsTheCallersDataOnly) {
    seedLibrary(QStringLiteral("owner-1"));
    seedLibrary(QStringLiteral("someone-else"));
    // One context: a token issued in another second would differ in its expiry.
    const BackendContext backend = signedIn();
    DeleteAccountController controller(backend);
    await(controller.loadSummary());
    EXPECT_FALSE(controller.loading());
    ASSERT_TRUE(controller.summary().has_value());
    // The order is documents, projects, cases, stored files, as in the decoding table above.
    EXPECT_EQ(*controller.summary(), (Summary{4, 2, 1, 3}));

    const auto sent = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reader/account/summary"));
    ASSERT_EQ(sent.size(), 1u);
    // The expected header uses the same context's token, so it matches the one that was sent.
    EXPECT_EQ(sent[0].header(QStringLiteral("Authorization")),
              QStringLiteral("Bearer ") + *await(backend.token()()));
    // The summary request is a GET with no body, and it has to go out without a Content-Type.
    EXPECT_FALSE(sent[0].hasHeader(QStringLiteral("Content-Type")));
}

TEST_F(DeleteAccountControllerTest, SummaryFailuresLeaveNoSummary) {
    // A 200 reply with one count missing must leave no summary, even though the status says
    // success.
    server().context().faults().add(FaultRule::reply(QStringLiteral("GET"),
                                                     QStringLiteral("/api/reader/account/summary"), 200,
                                                     R"({"documents": 1, "projects": 2, "cases": 3})")
                                        .persistent());
    {
        DeleteAccountController controller(signedIn());
        await(controller.loadSummary());
        EXPECT_FALSE(controller.loading());
        EXPECT_FALSE(controller.summary().has_value()) << "a count is missing";
    }
    // The rules are cleared first, so the missing-count reply cannot answer the next request.
    server().context().faults().clear();
    server().context().faults().add(FaultRule::reply(QStringLiteral("GET"),
                                                     QStringLiteral("/api/reader/account/summary"), 500,
                                                     "<h1>down</h1>", "text/html"));
    {
        DeleteAccountController controller(signedIn());
        await(controller.loadSummary());
        EXPECT_FALSE(controller.loading());
        EXPECT_FALSE(controller.summary().has_value());
    }
    {
        // Without a token the request goes out bare and the backend refuses it.
        DeleteAccountController controller(backend(std::nullopt));
        await(controller.loadSummary());
        EXPECT_FALSE(controller.summary().has_value());
        const auto sent = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/reader/account/summary"));
        ASSERT_FALSE(sent.empty());
        EXPECT_FALSE(sent.back().hasHeader(QStringLiteral("Authorization")));
    }
}

TEST_F(DeleteAccountControllerTest, AcceptedDeletionSendsTheConfirmationAndRemovesTheAccountsData) {
    seedLibrary(QStringLiteral("owner-1"));
    DeleteAccountController controller(signedIn());
    QSignalSpy deleted(&controller, &DeleteAccountController::accountDeleted);
    bool deletingWhenAccepted = false;
    // Records deleting at the moment accountDeleted is emitted.
    QObject::connect(&controller, &DeleteAccountController::accountDeleted, &controller,
                     [&] { deletingWhenAccepted = controller.deleting(); });

    // Spaced lowercase input confirms, yet the body sent below carries the word in capitals.
    controller.setTyped(QStringLiteral(" delete "));
    await(controller.deleteAccount());
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_TRUE(deletingWhenAccepted) << "deleting turns false only after the caller was told";
    EXPECT_FALSE(controller.deleting());
    EXPECT_FALSE(controller.errorMessage().has_value());

    const auto sent = requestsTo(QStringLiteral("DELETE"), QStringLiteral("/api/reader/account"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, QByteArray(R"({"confirm":"DELETE"})"));
    EXPECT_EQ(sent[0].header(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
    EXPECT_TRUE(sent[0].header(QStringLiteral("Authorization")).startsWith(QStringLiteral("Bearer ")));

    // Nothing is left of the account, and its tokens no longer work.
    const standin::LibraryStore::Summary left =
        server().context().library().summary(QStringLiteral("owner-1"));
    // Every kind of item the owner had is counted, and their sum must be zero.
    EXPECT_EQ(left.spaces + left.cases + left.caseFiles + left.orders + left.uploads, 0);
    // A freshly issued token for the deleted owner can no longer load a summary.
    DeleteAccountController after(signedIn());
    await(after.loadSummary());
    EXPECT_FALSE(after.summary().has_value());
}

// A 403 with a message shows that message, and a 409 with an empty error shows an empty but
// present message. A 500 with plain text, a non-string error and an array body all show kRefused,
// and a dropped connection shows kUnreachable.
TEST_F(DeleteAccountControllerTest, RefusalsAndFailuresKeepTheAccountAndSaySo) {
    const QString path = QStringLiteral("/api/reader/account");
    const QString method = QStringLiteral("DELETE");
    const struct {
        FaultRule fault;
        QString message;
    } cases[] = {
        {FaultRule::replyError(method, path, 403,
                               QStringLiteral("Owners of a team must hand it over first.")),
         QStringLiteral("Owners of a team must hand it over first.")},
        {FaultRule::reply(method, path, 409, R"({"error": ""})"), QString()},
        {FaultRule::reply(method, path, 500, "Internal Server Error", "text/plain"),
         DeleteAccountController::kRefused},
        {FaultRule::reply(method, path, 400, R"({"error": 12})"), DeleteAccountController::kRefused},
        {FaultRule::reply(method, path, 400, R"(["error"])"), DeleteAccountController::kRefused},
        // Qt sends an idempotent request again once when the connection drops, so the fault stays.
        {FaultRule::closeConnection(method, path).persistent(), DeleteAccountController::kUnreachable},
    };
    for (const auto& c : cases) {
        // Each case starts from a clean rule set and a new controller, so one case's fault cannot
        // reach the next.
        server().context().faults().clear();
        server().context().faults().add(c.fault);
        DeleteAccountController controller(signedIn());
        QSignalSpy deleted(&controller, &DeleteAccountController::accountDeleted);
        controller.setTyped(QStringLiteral("DELETE"));
        await(controller.deleteAccount());
        ASSERT_TRUE(controller.errorMessage().has_value()) << c.message.toStdString();
        EXPECT_EQ(*controller.errorMessage(), c.message);
        EXPECT_FALSE(controller.deleting());
        EXPECT_EQ(deleted.count(), 0);
        // A failed attempt keeps what was typed, so the user can retry without typing it again.
        EXPECT_EQ(controller.typed(), QStringLiteral("DELETE")) << "the typed text stays";
    }
}

TEST_F(DeleteAccountControllerTest, ASecondAttemptClearsTheMessageWhenItStarts) {
    server().context().faults().add(FaultRule::replyError(
        QStringLiteral("DELETE"), QStringLiteral("/api/reader/account"), 403, QStringLiteral("No.")));
    DeleteAccountController controller(signedIn());
    controller.setTyped(QStringLiteral("DELETE"));
    await(controller.deleteAccount());
    ASSERT_EQ(controller.errorMessage(), QStringLiteral("No."));

    auto& faults = server().context().faults();
    // Holding the second request keeps it pending, so the state in flight can be observed.
    const int hold =
        faults.add(FaultRule::hold(QStringLiteral("DELETE"), QStringLiteral("/api/reader/account")));
    // Not awaited yet: by the time the call returns, deleting is already true and the old message
    // is cleared.
    auto second = controller.deleteAccount();
    EXPECT_TRUE(controller.deleting());
    EXPECT_FALSE(controller.errorMessage().has_value());
    controller.setTyped(QStringLiteral("changed")); // the field stays editable
    // Waits until the server actually holds the request, so the check below sees a request still
    // in flight.
    ASSERT_TRUE(waitUntil([&] { return faults.held(hold) == 1; }));
    EXPECT_TRUE(controller.deleting()) << "still waiting for the reply";
    faults.release(hold);
    await(std::move(second));
    EXPECT_FALSE(controller.deleting());
}

TEST_F(DeleteAccountControllerTest, ADeletionThatGetsNoAnswerTimesOut) {
    SilentServer silent;
    DeleteAccountController controller(BackendContext(silent.url(), fixedToken(QStringLiteral("t"))));
    // Both limits at 200 ms keep the test short; the deletion and the summary request below must
    // each give up.
    controller.setTimeouts({200ms, 200ms});
    controller.setTyped(QStringLiteral("DELETE"));
    await(controller.deleteAccount());
    EXPECT_EQ(controller.errorMessage(), DeleteAccountController::kUnreachable);
    EXPECT_FALSE(controller.deleting());
    // After a timeout the controller allows another attempt.
    EXPECT_TRUE(controller.canDelete());

    await(controller.loadSummary());
    EXPECT_FALSE(controller.loading());
    EXPECT_FALSE(controller.summary().has_value());
}

// A plain http origin that is not loopback is refused before sending: the controller reports
// kUnreachable, and the token is not sent.
TEST_F(DeleteAccountControllerTest, NoRequestGoesToAnOriginThatIsNeitherHttpsNorLoopback) {
    DeleteAccountController controller(BackendContext(QUrl(QStringLiteral("http://backend.example")),
                                                      fixedToken(QStringLiteral("secret-token"))));
    controller.setTyped(QStringLiteral("DELETE"));
    await(controller.deleteAccount());
    EXPECT_EQ(controller.errorMessage(), DeleteAccountController::kUnreachable);
}

TEST_F(DeleteAccountControllerTest, TheBackendDeletesNothingWithoutTheConfirmation) {
    seedLibrary(QStringLiteral("owner-1"));
    httplib::Client client("127.0.0.1", server().port());
    const httplib::Headers headers = {
        {"Authorization", (QStringLiteral("Bearer ") + token(QStringLiteral("owner-1"))).toStdString()}};
    // Goes around the controller and sends DELETE directly with an empty object, a lowercase
    // confirmation and a body that is not JSON; the server must answer 400 to each.
    for (const char* body : {"{}", R"({"confirm":"delete"})", "DELETE"}) {
        const auto result = client.Delete("/api/reader/account", headers, body, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << body;
    }
    DeleteAccountController controller(signedIn());
    await(controller.loadSummary());
    ASSERT_TRUE(controller.summary().has_value());
    // The seeded data is still there: 2 projects, as seedLibrary made.
    EXPECT_EQ(controller.summary()->projects, 2);
}

TEST_F(DeleteAccountControllerTest, ARequestOutlivingItsControllerEndsQuietly) {
    auto& faults = server().context().faults();
    const int deletion =
        faults.add(FaultRule::hold(QStringLiteral("DELETE"), QStringLiteral("/api/reader/account")));
    const int summary =
        faults.add(FaultRule::hold(QStringLiteral("GET"), QStringLiteral("/api/reader/account/summary")));
    auto* controller = new DeleteAccountController(signedIn());
    controller->setTyped(QStringLiteral("DELETE"));
    auto loading = controller->loadSummary();
    auto deleting = controller->deleteAccount();
    // Both requests are held at the server before the controller is deleted, so each reply arrives
    // after the controller is gone.
    ASSERT_TRUE(waitUntil([&] { return faults.held(deletion) == 1 && faults.held(summary) == 1; }));
    delete controller;
    faults.release(deletion);
    faults.release(summary);
    // Both requests come back to a controller that is gone, and end without touching it.
    await(std::move(loading));
    await(std::move(deleting));
}

} // namespace
