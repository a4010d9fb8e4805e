#include "ApiTestSupport.h"
#include "FaultRule.h"

#include <QJsonArray>

namespace {

using standin::FaultRule;

// Ids are written to paths and bodies as upper-case text without braces, so expectations are built
// the same way.
QString upper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

using ApiLibrary = ApiTest;

// ensureSpace must POST exactly {id, name} as JSON. A following spaces() call uses GET with no
// Content-Type and must return the same space, with its id parsed back into a QUuid.
TEST_F(ApiLibrary, EnsureSpaceRegistersTheSpaceUnderItsUpperCaseId) {
    const QUuid id = QUuid::createUuid();
    const APISyncTransport client = transport();
    auto ensured = await(client.ensureSpace(id, QStringLiteral("Sharma v. State")));
    ASSERT_TRUE(ensured.hasValue()) << describeResult(ensured);

    const auto sent = requestsTo("/api/reader/spaces");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"id", upper(id)}, {"name", "Sharma v. State"}}));

    auto listed = await(client.spaces());
    ASSERT_TRUE(listed.hasValue()) << describeResult(listed);
    ASSERT_EQ(listed->spaces.size(), 1);
    EXPECT_EQ(listed->spaces.at(0).id, id);
    EXPECT_EQ(listed->spaces.at(0).name, QStringLiteral("Sharma v. State"));
    EXPECT_TRUE(listed->deleted.isEmpty());
    EXPECT_EQ(requestsTo("/api/reader/spaces").back().method, "GET");
    EXPECT_FALSE(requestsTo("/api/reader/spaces").back().hasHeader("Content-Type"));
}

// Keys are sent only when their optional holds a value, so an empty caseRef is still sent while
// nullopt keys are left out.
TEST_F(ApiLibrary, LinkSpaceSendsOnlyTheCaseKeysThatAreGiven) {
    const QUuid id = QUuid::createUuid();
    const struct {
        std::optional<qint64> folderId;
        std::optional<QString> cnr;
        std::optional<QString> caseRef;
        QJsonObject extra;
        const char* rawNumber;
    } cases[] = {
        {12, std::nullopt, QStringLiteral(""), QJsonObject{{"folderId", 12}, {"caseRef", ""}},
         "\"folderId\":12"},
        {std::nullopt, std::nullopt, std::nullopt, QJsonObject{}, nullptr},
        {std::nullopt, QStringLiteral("MHHC010012342024"), QStringLiteral("WP 12/2024"),
         QJsonObject{{"cnr", "MHHC010012342024"}, {"caseRef", "WP 12/2024"}}, nullptr},
        // Beyond 2^53: must go out as the exact integer, not a rounded double.
        {9007199254740993LL, std::nullopt, std::nullopt, QJsonObject{{"folderId", 9007199254740993LL}},
         "\"folderId\":9007199254740993"},
    };
    for (const auto& c : cases) {
        // Cleared per case so that sent holds only this case's request, since the same space is
        // linked again each time.
        server().clearRequests();
        auto linked =
            await(transport().linkSpace(id, QStringLiteral("Matter"), c.folderId, c.cnr, c.caseRef));
        EXPECT_TRUE(linked.hasValue()) << describeResult(linked);
        const auto sent = requestsTo("/api/reader/spaces");
        ASSERT_EQ(sent.size(), 1u);
        QJsonObject expected{{"id", upper(id)}, {"name", "Matter"}};
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            expected.insert(it.key(), it.value());
        EXPECT_EQ(bodyOf(sent[0]), expected) << sent[0].body.toStdString();
        // Comparing parsed objects alone would not show how the number was written, so the raw
        // body must contain the exact digits.
        if (c.rawNumber) {
            EXPECT_TRUE(sent[0].body.contains(c.rawNumber)) << sent[0].body.toStdString();
        }
    }
}

// An unknown space gives a transport error with status 404, not an empty result. The GET goes to
// the documents path under the upper-case id and carries no body header.
TEST_F(ApiLibrary, SpaceContentsOfAnUnknownSpaceFailsWith404) {
    const QUuid id = QUuid::createUuid();
    auto contents = await(transport().spaceContents(id));
    ASSERT_NE(transportError(contents), nullptr) << describeResult(contents);
    EXPECT_EQ(transportError(contents)->status, 404);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/api/reader/spaces/" + upper(id) + "/documents");
    EXPECT_FALSE(sent[0].hasHeader("Content-Type"));
}

TEST_F(ApiLibrary, SpaceContentsOfAKnownSpaceDecodesItsLists) {
    const QUuid id = QUuid::createUuid();
    const APISyncTransport client = transport();
    ASSERT_TRUE(await(client.ensureSpace(id, QStringLiteral("Empty"))).hasValue());
    auto contents = await(client.spaceContents(id));
    ASSERT_TRUE(contents.hasValue()) << describeResult(contents);
    EXPECT_TRUE(contents->documents.isEmpty());
    EXPECT_TRUE(contents->uploads.isEmpty());
    EXPECT_TRUE(contents->orders.isEmpty());

    // The documents of a reply in the backend's snake_case, with a lenient id and a hostile link.
    const QString path = "/api/reader/spaces/" + upper(id) + "/documents";
    faults().add(FaultRule::reply("GET", path, 200, R"({"success": true, "documents": [
        {"id": "+41", "display_name": "Order sheet", "s3_url": "http://files.example.in/41.pdf", "page_count": 3}]})"));
    contents = await(client.spaceContents(id));
    ASSERT_TRUE(contents.hasValue()) << describeResult(contents);
    ASSERT_EQ(contents->documents.size(), 1);
    EXPECT_EQ(contents->documents.at(0).id, 41);
    EXPECT_EQ(contents->documents.at(0).displayName, QStringLiteral("Order sheet"));
    EXPECT_EQ(contents->documents.at(0).pageCount, 3);
    EXPECT_FALSE(contents->documents.at(0).s3Url.has_value());

    // Added after the earlier rule for the same path, and the test expects this later reply to be
    // served. Unlike the Acts record decoders, an unreadable id here fails the whole reply with a
    // decoding failure naming the value.
    faults().add(FaultRule::reply("GET", path, 200, R"({"documents": [{"id": "4 2"}]})"));
    contents = await(client.spaceContents(id));
    ASSERT_NE(decodingFailure(contents), nullptr) << describeResult(contents);
    EXPECT_EQ(decodingFailure(contents)->description, R"(Expected Int64, got "4 2")");
}

TEST_F(ApiLibrary, CasesAreReadFromTheirEnvelope) {
    // The id arrives as text "77". displayTitle must collapse the spaces and capitalise each word
    // of both parties, giving "Ramesh Kumar v. State Of Maharashtra".
    faults().add(FaultRule::reply("GET", "/api/reader/cases", 200, R"({"success": true, "cases": [
        {"id": "77", "petitioner": "  ramesh  KUMAR ", "respondent": "state of maharashtra", "file_count": 4}]})"));
    auto cases = await(transport().cases());
    ASSERT_TRUE(cases.hasValue()) << describeResult(cases);
    ASSERT_EQ(cases->size(), 1);
    EXPECT_EQ(cases->at(0).id, 77);
    EXPECT_EQ(cases->at(0).fileCount, 4);
    EXPECT_EQ(cases->at(0).displayTitle(), QStringLiteral("Ramesh Kumar v. State Of Maharashtra"));
    EXPECT_EQ(requestsTo("/api/reader/cases").at(0).method, "GET");

    // An envelope with success false and no cases list must come back as a decoding failure, not
    // as an empty list.
    faults().add(FaultRule::reply("GET", "/api/reader/cases", 200, R"({"success": false, "error": "x"})"));
    EXPECT_NE(decodingFailure(await(transport().cases())), nullptr);
}

// Only deleteCaseFile accepts 404 as success; for a space or an upload, 404 is an error. A
// negative case-file id goes into the path as "-987". Each accepted status must produce one
// DELETE, with no Content-Type and the issued bearer token.
TEST_F(ApiLibrary, DeletionsUseTheirPathsAndOnlyACaseFileForgives404) {
    const QUuid space = QUuid::createUuid();
    const QUuid upload = QUuid::createUuid();
    const APISyncTransport client = transport();
    using Call = std::function<QCoro::Task<Result<Done, TransportFailure>>()>;
    const struct {
        const char* what;
        QString path;
        Call call;
        std::vector<int> ok;
        std::vector<int> failing;
    } cases[] = {
        {"case file",
         "/api/case-files/987",
         [&] { return client.deleteCaseFile(987); },
         {200, 204, 404},
         {403, 500}},
        {"negative case file",
         "/api/case-files/-987",
         [&] { return client.deleteCaseFile(-987); },
         {200, 404},
         {403}},
        {"space",
         "/api/reader/spaces/" + upper(space),
         [&] { return client.deleteSpace(space); },
         {200, 204},
         {404, 403}},
        {"upload",
         "/api/reader/uploads/" + upper(upload),
         [&] { return client.deleteUpload(upload); },
         {200, 204},
         {404, 500}},
    };
    for (const auto& c : cases) {
        for (int status : c.ok) {
            // Cleared before each accepted status, so exactly one recorded request is expected.
            // The failing loop checks only the returned error and does not clear.
            server().clearRequests();
            // A 204 reply is given an empty body, so success must not depend on a JSON body being
            // present.
            faults().add(FaultRule::reply("DELETE", c.path, status, status == 204 ? "" : R"({"ok": true})"));
            auto result = await(c.call());
            EXPECT_TRUE(result.hasValue()) << c.what << " " << status << ": " << describeResult(result);
            const auto sent = requestsTo(c.path);
            ASSERT_EQ(sent.size(), 1u) << c.what;
            EXPECT_EQ(sent[0].method, "DELETE");
            EXPECT_FALSE(sent[0].hasHeader("Content-Type"));
            EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + issuedToken());
        }
        for (int status : c.failing) {
            // Each refusal must come back with its own status and the server's "Refused." message.
            faults().add(FaultRule::replyError("DELETE", c.path, status, "Refused."));
            auto result = await(c.call());
            ASSERT_NE(transportError(result), nullptr)
                << c.what << " " << status << ": " << describeResult(result);
            EXPECT_EQ(transportError(result)->status, status);
            EXPECT_EQ(transportError(result)->serverMessage(), QStringLiteral("Refused."));
        }
    }
}

} // namespace
