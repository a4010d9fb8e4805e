#include "StandinRouteTest.h"
#include "SyncStore.h"

#include <QDir>
#include <QUuid>

namespace {

using namespace standin;

// Builds a random UUID without braces and in upper case, so tests can send a lower-case copy and
// check that ids match regardless of case.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Fixture that adds shortcuts over StandinRouteTest for reaching the store, listing spaces and
// fetching a space's contents.
class LibraryRouteTest : public StandinRouteTest {
protected:
    LibraryStore& library() { return server().library(); }

    // Returns only the "spaces" array of the caller's listing; if the key is absent, toArray
    // yields an empty array, so isEmpty checks pass either way.
    QJsonArray spacesOf(const QString& user) {
        return json(get("/api/reader/spaces", user)).value(QStringLiteral("spaces")).toArray();
    }

    // Uses EXPECT rather than ASSERT, so a failed fetch is recorded but the calling test keeps
    // running on whatever json() makes of the reply.
    QJsonObject contents(const QString& user, const QString& space) {
        const auto result = get("/api/reader/spaces/" + space.toStdString() + "/documents", user);
        EXPECT_TRUE(result && result->status == 200);
        return json(result);
    }

    // A case with a PDF, a docx, an order with a link and one without; returns the case id.
    qint64 seedCase(const QString& user, const QString& cnr) {
        // Seeds order matters to later tests: the PDF is added before the docx and the linked
        // order before the bare one, and the documents and orders tests read them back by index in
        // that order.
        const qint64 caseId = library().createCase(
            user, CaseSeed{QStringLiteral("Sharma v. State"), cnr, QStringLiteral("BA/1/2024"),
                           QStringLiteral("Bail Application"), QStringLiteral("RAJESH SHARMA"),
                           QStringLiteral("STATE OF MAHARASHTRA")});
        CaseFileSeed pdf;
        pdf.displayName = QStringLiteral("Bail Application");
        pdf.originalFilename = QStringLiteral("bail.pdf");
        // Read back as page_count 3 by the linked-space test.
        pdf.pageCount = 3;
        library().addCaseFile(user, caseId, pdf);
        CaseFileSeed docx;
        docx.originalFilename = QStringLiteral("notes.docx");
        // With no display name, the docx is expected to come back with display_name as JSON null.
        docx.displayName.reset();
        // The file type is set explicitly, and the listing is expected to return it unchanged as
        // "docx".
        docx.fileType = QStringLiteral("docx");
        docx.bytes = "PK\x03\x04 not really a document";
        library().addCaseFile(user, caseId, docx);
        OrderSeed linked;
        linked.orderNumber = QStringLiteral("7");
        linked.orderDate = QStringLiteral("05-02-2024");
        linked.judge = QStringLiteral("Justice Rao");
        library().addOrder(user, caseId, linked);
        OrderSeed unlinked;
        // With no link and no source, this order is expected to list source, order_number,
        // order_date, judge and url as null, keeping only its id.
        unlinked.withLink = false;
        unlinked.source.reset();
        library().addOrder(user, caseId, unlinked);
        return caseId;
    }
};

// Registration acts as an upsert keyed by id. The first post uses the lower-case id and the second
// the upper-case one, yet only one space is listed afterwards. Request keys are camelCase while
// the listing uses snake_case.
TEST_F(LibraryRouteTest, RegisteringASpaceCreatesOrUpdatesOnlyTheKeysGiven) {
    const QString id = newId();
    const auto registerSpace = [&](const QJsonObject& body) {
        const auto result = post("/api/reader/spaces", body, userA);
        // Streams the reply body, or "no reply" when the request failed, into the failure message.
        EXPECT_TRUE(result && result->status == 200) << (result ? result->body : "no reply");
    };
    registerSpace({{QStringLiteral("id"), id.toLower()}, {QStringLiteral("name"), QStringLiteral("Bail")}});
    registerSpace({{QStringLiteral("id"), id},
                   {QStringLiteral("name"), QStringLiteral("Bail matter")},
                   {QStringLiteral("folderId"), 12},
                   {QStringLiteral("cnr"), QStringLiteral("MHHC01")},
                   {QStringLiteral("caseRef"), QString()}});
    const QJsonObject linked{{QStringLiteral("id"), id},
                             {QStringLiteral("name"), QStringLiteral("Bail matter")},
                             {QStringLiteral("folder_id"), 12},
                             {QStringLiteral("cnr"), QStringLiteral("MHHC01")},
                             {QStringLiteral("case_ref"), QString()}};
    // The listed id is the upper-case form, even though the first registration sent it in lower
    // case.
    EXPECT_EQ(spacesOf(userA), QJsonArray{linked});

    // The same id and name again (what a workspace sends each time it loads) keeps the link.
    registerSpace({{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("Bail matter")}});
    // Keys left out of a registration keep their stored values, so folder_id, cnr and case_ref
    // survive a post carrying only id and name.
    EXPECT_EQ(spacesOf(userA), QJsonArray{linked});

    // Explicit nulls clear.
    registerSpace({{QStringLiteral("id"), id},
                   {QStringLiteral("name"), QStringLiteral("Bail matter")},
                   {QStringLiteral("folderId"), QJsonValue::Null},
                   {QStringLiteral("cnr"), QJsonValue::Null},
                   {QStringLiteral("caseRef"), QJsonValue::Null}});
    const QJsonObject unlinked{{QStringLiteral("id"), id},
                               {QStringLiteral("name"), QStringLiteral("Bail matter")},
                               {QStringLiteral("folder_id"), QJsonValue::Null},
                               {QStringLiteral("cnr"), QJsonValue::Null},
                               {QStringLiteral("case_ref"), QJsonValue::Null}};
    // A key sent as explicit JSON null clears the stored value, unlike a key that is left out.
    EXPECT_EQ(spacesOf(userA), QJsonArray{unlinked});
    // Spaces are per user: userB's listing stays empty after userA's registrations.
    EXPECT_TRUE(spacesOf(userB).isEmpty());
}

// Each malformed body must get a 400 with non-empty error text, and none of them may leave a space
// behind.
TEST_F(LibraryRouteTest, MalformedSpaceRegistrationsAre400) {
    const QString id = newId();
    // Each case pairs a label for failure messages with a raw body. Bodies after the first few
    // embed a valid id, so only the named field is wrong.
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"not JSON", "id="},
        {"no id", R"({"name":"x"})"},
        {"id not a UUID", R"({"id":"project-1","name":"x"})"},
        {"id as a number", R"({"id":12,"name":"x"})"},
        {"name as a number", "{\"id\":\"" + id.toLatin1() + "\",\"name\":3}"},
        {"folderId with a letter", "{\"id\":\"" + id.toLatin1() + "\",\"name\":\"x\",\"folderId\":\"1a\"}"},
        {"cnr as a list", "{\"id\":\"" + id.toLatin1() + "\",\"name\":\"x\",\"cnr\":[]}"},
    };
    // Posts the raw bytes rather than a QJsonObject, so invalid JSON such as "id=" actually
    // reaches the server.
    for (const auto& c : cases) {
        const auto result = post("/api/reader/spaces", c.body, userA);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, 400) << c.name;
        EXPECT_FALSE(errorText(result).isEmpty()) << c.name;
    }
    EXPECT_TRUE(spacesOf(userA).isEmpty());
}

// Deleting a space must also drop its uploads and its sync log. It must then list the id under
// "deleted" until the same id is registered again.
TEST_F(LibraryRouteTest, DeletedSpacesAreListedUntilRegisteredAgain) {
    const QString kept = library().createSpace(userA, SpaceSeed{{}, QStringLiteral("Kept"), {}, {}, {}});
    const QString gone = library().createSpace(userA, SpaceSeed{});
    const QString removedOnServer = library().createSpace(userA, SpaceSeed{});
    // Gives the space an upload, so the test can later check that deleting the space removes it.
    library().addUpload(userA, gone, UploadSeed{newId(), QStringLiteral("scan"), {}, true, 0, {}});
    post("/api/reader/sync",
         QJsonObject{
             {QStringLiteral("spaceId"), gone},
             {QStringLiteral("cursor"), 0},
             {QStringLiteral("changes"),
              QJsonArray{QJsonObject{{QStringLiteral("entityType"), QStringLiteral("object")},
                                     {QStringLiteral("entityId"), newId()},
                                     {QStringLiteral("op"), QStringLiteral("delete")},
                                     {QStringLiteral("at"), QStringLiteral("2025-01-01T00:00:00Z")}}}}},
         userA);
    // Precondition: the sync post recorded exactly one change. The later check for 0 therefore
    // shows that deletion reset the log rather than finding it already empty.
    ASSERT_EQ(server().context().sync().lastSeq(userA, gone), 1);

    // Deletion by the lower-case id succeeds, so the route matches ids regardless of case.
    EXPECT_EQ(del("/api/reader/spaces/" + gone.toLower().toStdString(), userA)->status, 200);
    // Deleting through the store bypasses the route, yet the space must still show up under
    // "deleted".
    EXPECT_TRUE(library().deleteSpace(userA, removedOnServer)); // as if removed on another device
    // A second delete of the same space answers 404, as do another user's space and an id that is
    // not a UUID.
    EXPECT_EQ(del("/api/reader/spaces/" + gone.toStdString(), userA)->status, 404);
    EXPECT_EQ(del("/api/reader/spaces/" + kept.toStdString(), userB)->status, 404);
    EXPECT_EQ(del("/api/reader/spaces/not-a-uuid", userA)->status, 404);

    QJsonObject reply = json(get("/api/reader/spaces", userA));
    EXPECT_EQ(reply.value(QStringLiteral("spaces")).toArray().size(), 1);
    // The deleted ids are listed in the order they were deleted: gone first, then removedOnServer.
    EXPECT_EQ(reply.value(QStringLiteral("deleted")).toArray(), (QJsonArray{gone, removedOnServer}));
    EXPECT_EQ(server().context().sync().lastSeq(userA, gone), 0);
    EXPECT_EQ(library().summary(userA).uploads, 0);
    // A deleted space's documents route answers 404 rather than an empty listing.
    EXPECT_EQ(get("/api/reader/spaces/" + gone.toStdString() + "/documents", userA)->status, 404);

    // Registering the deleted id again brings it back and removes it from the "deleted" list;
    // removedOnServer stays listed there.
    post("/api/reader/spaces",
         QJsonObject{{QStringLiteral("id"), gone}, {QStringLiteral("name"), QStringLiteral("Back")}}, userA);
    reply = json(get("/api/reader/spaces", userA));
    EXPECT_EQ(reply.value(QStringLiteral("spaces")).toArray().size(), 2);
    EXPECT_EQ(reply.value(QStringLiteral("deleted")).toArray(), QJsonArray{removedOnServer});
    // The deleted list is per user, so userB sees none of userA's deletions.
    EXPECT_TRUE(json(get("/api/reader/spaces", userB)).value(QStringLiteral("deleted")).toArray().isEmpty());
}

// A space links to a case by cnr, by case reference or by folder id equal to the case id. A cnr
// that matches no case links nothing. Uploads stay empty because none are seeded.
TEST_F(LibraryRouteTest, ALinkedSpaceListsItsCaseFilesAndOrders) {
    const qint64 caseId = seedCase(userA, QStringLiteral("MHHC010045672024"));
    const struct {
        const char* name;
        SpaceSeed seed;
        bool linked;
    } cases[] = {
        {"by cnr", SpaceSeed{{}, QStringLiteral("A"), {}, QStringLiteral("MHHC010045672024"), {}}, true},
        {"by case reference", SpaceSeed{{}, QStringLiteral("B"), {}, {}, QStringLiteral("BA/1/2024")}, true},
        {"by folder id", SpaceSeed{{}, QStringLiteral("C"), caseId, {}, {}}, true},
        {"by an unknown cnr", SpaceSeed{{}, QStringLiteral("D"), {}, QStringLiteral("NOPE"), {}}, false},
        {"not linked", SpaceSeed{{}, QStringLiteral("E"), {}, {}, {}}, false},
    };
    for (const auto& c : cases) {
        // Each case creates a fresh space against the same seeded case, so every linked case
        // expects the same two documents and two orders.
        const QString space = library().createSpace(userA, c.seed);
        const QJsonObject reply = contents(userA, space);
        const QJsonArray documents = reply.value(QStringLiteral("documents")).toArray();
        const QJsonArray orders = reply.value(QStringLiteral("orders")).toArray();
        EXPECT_EQ(reply.value(QStringLiteral("uploads")).toArray(), QJsonArray{}) << c.name;
        if (!c.linked) {
            EXPECT_TRUE(documents.isEmpty()) << c.name;
            EXPECT_TRUE(orders.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(documents.size(), 2) << c.name;
        const QJsonObject pdf = documents[0].toObject();
        EXPECT_EQ(pdf.value(QStringLiteral("display_name")).toString(), QStringLiteral("Bail Application"));
        EXPECT_EQ(pdf.value(QStringLiteral("original_filename")).toString(), QStringLiteral("bail.pdf"));
        // The PDF seed sets no file type, yet the reply carries "application/pdf".
        EXPECT_EQ(pdf.value(QStringLiteral("file_type")).toString(), QStringLiteral("application/pdf"));
        EXPECT_EQ(pdf.value(QStringLiteral("page_count")).toInt(), 3);
        const QJsonObject docx = documents[1].toObject();
        EXPECT_TRUE(docx.value(QStringLiteral("display_name")).isNull());
        EXPECT_EQ(docx.value(QStringLiteral("file_type")).toString(), QStringLiteral("docx"));

        // The s3_url is turned into a path on the same server and fetched back. It must be served
        // as application/pdf, and rfind from position 0 checks that the body starts with "%PDF".
        const auto file = client().Get(pathOf(pdf.value(QStringLiteral("s3_url")).toString()));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 200);
        EXPECT_EQ(file->get_header_value("Content-Type"), "application/pdf");
        EXPECT_EQ(file->body.rfind("%PDF", 0), 0u);

        ASSERT_EQ(orders.size(), 2) << c.name;
        const QJsonObject order = orders[0].toObject();
        EXPECT_EQ(order.value(QStringLiteral("order_number")).toString(), QStringLiteral("7"));
        EXPECT_EQ(order.value(QStringLiteral("order_date")).toString(), QStringLiteral("05-02-2024"));
        EXPECT_EQ(order.value(QStringLiteral("judge")).toString(), QStringLiteral("Justice Rao"));
        // An order's url is absolute, built on the server's origin.
        EXPECT_TRUE(order.value(QStringLiteral("url")).toString().startsWith(server().origin()));
        const QJsonObject bare = orders[1].toObject();
        EXPECT_TRUE(bare.contains(QStringLiteral("id")));
        for (const char* key : {"source", "order_number", "order_date", "judge", "url"})
            EXPECT_TRUE(bare.value(QString::fromLatin1(key)).isNull()) << key;
    }
}

// The fifth UploadSeed field counts fetches that report "processing" before the upload settles.
// The fourth field and the bytes decide whether it settles as "completed" or "failed", and a
// sixth-field status overrides both.
TEST_F(LibraryRouteTest, UploadsReportProcessingForTheConfiguredNumberOfFetches) {
    const QString space = library().createSpace(userA, SpaceSeed{});
    const QString slow = newId(), quick = newId(), notPdf = newId(), custom = newId();
    library().addUpload(userA, space, UploadSeed{slow, QStringLiteral("Slow"), {}, true, 2, {}});
    library().addUpload(userA, space, UploadSeed{quick, QStringLiteral("Quick"), {}, true, 0, {}});
    library().addUpload(userA, space, UploadSeed{notPdf, {}, "GIF89a", false, 1, {}});
    library().addUpload(userA, space, UploadSeed{custom, {}, {}, true, 0, QStringLiteral("queued")});

    // Worked example: Slow has a count of 2, so it shows processing on fetches 1 and 2 and
    // completed on fetch 3. notPdf has a count of 1, so it shows processing once, then failed.
    // Quick starts completed, and custom always shows queued.
    const QStringList expected[] = {
        {QStringLiteral("processing"), QStringLiteral("completed"), QStringLiteral("processing"),
         QStringLiteral("queued")},
        {QStringLiteral("processing"), QStringLiteral("completed"), QStringLiteral("failed"),
         QStringLiteral("queued")},
        {QStringLiteral("completed"), QStringLiteral("completed"), QStringLiteral("failed"),
         QStringLiteral("queued")},
    };
    // Every contents call counts as a fetch, so the number and order of calls in this test decide
    // which statuses are seen.
    for (int fetch = 0; fetch < 3; ++fetch) {
        const QJsonArray uploads = contents(userA, space).value(QStringLiteral("uploads")).toArray();
        ASSERT_EQ(uploads.size(), 4);
        QStringList statuses;
        for (const auto& upload : uploads)
            statuses << upload.toObject().value(QStringLiteral("processing_status")).toString();
        EXPECT_EQ(statuses, expected[fetch]) << "fetch " << fetch + 1;
    }
    // This call and the next are fetches 4 and 5, made after every countdown has run out, so they
    // check fields rather than statuses.
    const QJsonObject first = contents(userA, space).value(QStringLiteral("uploads")).toArray()[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("client_doc_id")).toString(), slow);
    EXPECT_EQ(first.value(QStringLiteral("title")).toString(), QStringLiteral("Slow"));
    EXPECT_TRUE(first.value(QStringLiteral("s3_url")).toString().startsWith(server().origin()));
    const QJsonObject third = contents(userA, space).value(QStringLiteral("uploads")).toArray()[2].toObject();
    // The upload seeded without a title or PDF bytes has null s3_url and null title, while the
    // first one has an s3_url on the server's origin.
    EXPECT_TRUE(third.value(QStringLiteral("s3_url")).isNull());
    EXPECT_TRUE(third.value(QStringLiteral("title")).isNull());
}

// Only the caller's cases are listed, in the order created, and file_count counts case files but
// not orders: 2 for the seeded case.
TEST_F(LibraryRouteTest, CasesListTheCallersCaseDiaryInSnakeCase) {
    seedCase(userA, QStringLiteral("MHHC01"));
    library().createCase(userA, CaseSeed{});
    library().createCase(userB, CaseSeed{QStringLiteral("B's case"), {}, {}, {}, {}, {}});
    const QJsonArray cases = json(get("/api/reader/cases", userA)).value(QStringLiteral("cases")).toArray();
    ASSERT_EQ(cases.size(), 2);
    const QJsonObject first = cases[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), QStringLiteral("Sharma v. State"));
    EXPECT_EQ(first.value(QStringLiteral("cnr")).toString(), QStringLiteral("MHHC01"));
    EXPECT_EQ(first.value(QStringLiteral("case_ref")).toString(), QStringLiteral("BA/1/2024"));
    EXPECT_EQ(first.value(QStringLiteral("case_type")).toString(), QStringLiteral("Bail Application"));
    EXPECT_EQ(first.value(QStringLiteral("file_count")).toInt(), 2);
    EXPECT_EQ(first.value(QStringLiteral("petitioner")).toString(), QStringLiteral("RAJESH SHARMA"));
    EXPECT_EQ(first.value(QStringLiteral("respondent")).toString(), QStringLiteral("STATE OF MAHARASHTRA"));
    const QJsonObject empty = cases[1].toObject();
    EXPECT_EQ(empty.value(QStringLiteral("file_count")).toInt(), 0);
    // A case seeded with no fields lists its name as null rather than an empty string.
    EXPECT_TRUE(empty.value(QStringLiteral("name")).isNull());
}

// Case file deletion answers 200 when done and 404 when the file is missing or belongs to another
// user. A refused deletion answers 403, with the refusal message as error text or with an empty
// body when there is none.
TEST_F(LibraryRouteTest, CaseFileDeletionAnswersDoneNotFoundOrRefused) {
    const qint64 caseId = library().createCase(userA, CaseSeed{});
    CaseFileSeed plain;
    const qint64 deletable = library().addCaseFile(userA, caseId, plain);
    CaseFileSeed refusedWithText;
    refusedWithText.refuseDeletion = true;
    refusedWithText.refusalMessage = QStringLiteral("This file is part of a filed pleading.");
    const qint64 guarded = library().addCaseFile(userA, caseId, refusedWithText);
    CaseFileSeed refusedSilently;
    refusedSilently.refuseDeletion = true;
    const qint64 silent = library().addCaseFile(userA, caseId, refusedSilently);
    // The stored file's URL is captured before deletion, so the test can later check that the file
    // itself was removed.
    const std::string fileUrlPath = pathOf(*library().caseFileUrl(userA, deletable));

    const struct {
        const char* name;
        std::string path;
        QString user;
        int status;
        std::string body;
    } cases[] = {
        {"another user's file", "/api/case-files/" + std::to_string(deletable), userB, 404,
         R"({"error":"No such file."})"},
        {"deleted", "/api/case-files/" + std::to_string(deletable), userA, 200, R"({"success":true})"},
        {"deleted twice", "/api/case-files/" + std::to_string(deletable), userA, 404,
         R"({"error":"No such file."})"},
        {"refused with a reason", "/api/case-files/" + std::to_string(guarded), userA, 403,
         R"({"error":"This file is part of a filed pleading."})"},
        {"refused without a reason", "/api/case-files/" + std::to_string(silent), userA, 403, ""},
        {"a negative id", "/api/case-files/-" + std::to_string(deletable), userA, 404,
         R"({"error":"No such file."})"},
        {"not a number", "/api/case-files/12abc", userA, 404, R"({"error":"No such file."})"},
        {"beyond 64 bits", "/api/case-files/99999999999999999999", userA, 404,
         R"({"error":"No such file."})"},
    };
    // Each case checks the exact body text as well as the status, so both the JSON layout and the
    // empty 403 body are pinned.
    for (const auto& c : cases) {
        const auto result = del(c.path, c.user);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        EXPECT_EQ(result->body, c.body) << c.name;
    }
    EXPECT_EQ(client().Get(fileUrlPath)->status, 404); // its stored file went with it
    // Three files were seeded and one was deleted; the two refused files remain.
    EXPECT_EQ(library().summary(userA).caseFiles, 2);
}

// Uploads are deleted by their client document id, matched regardless of case, and only by their
// owner; a second delete answers 404.
TEST_F(LibraryRouteTest, UploadDeletionIsByClientDocumentIdAndOwner) {
    const QString space = library().createSpace(userA, SpaceSeed{});
    const QString doc = newId();
    library().addUpload(userA, space, UploadSeed{doc, QStringLiteral("Scan"), {}, true, 0, {}});
    EXPECT_EQ(del("/api/reader/uploads/" + doc.toStdString(), userB)->status, 404);
    EXPECT_EQ(del("/api/reader/uploads/" + doc.toLower().toStdString(), userA)->status, 200);
    EXPECT_EQ(del("/api/reader/uploads/" + doc.toStdString(), userA)->status, 404);
    EXPECT_TRUE(contents(userA, space).value(QStringLiteral("uploads")).toArray().isEmpty());
}

// Every route answers 404 when userB names userA's space or upload. Listings show userB none of
// userA's spaces or cases.
TEST_F(LibraryRouteTest, AnotherUsersSpaceIsNotFoundWhateverRouteReachesForIt) {
    seedCase(userA, QStringLiteral("MHHC99"));
    const QString space =
        library().createSpace(userA, SpaceSeed{{}, QStringLiteral("A's"), {}, QStringLiteral("MHHC99"), {}});
    const QString doc = newId();
    library().addUpload(userA, space, UploadSeed{doc, {}, {}, true, 0, {}});
    const std::string id = space.toStdString();

    EXPECT_EQ(get("/api/reader/spaces/" + id + "/documents", userB)->status, 404);
    EXPECT_EQ(del("/api/reader/spaces/" + id, userB)->status, 404);
    EXPECT_EQ(del("/api/reader/uploads/" + doc.toStdString(), userB)->status, 404);
    EXPECT_TRUE(spacesOf(userB).isEmpty());
    EXPECT_TRUE(json(get("/api/reader/cases", userB)).value(QStringLiteral("cases")).toArray().isEmpty());

    // B registering A's space id makes a space of B's own, linked to nothing of A's.
    post("/api/reader/spaces",
         QJsonObject{{QStringLiteral("id"), space},
                     {QStringLiteral("name"), QStringLiteral("B's")},
                     {QStringLiteral("cnr"), QStringLiteral("MHHC99")}},
         userB);
    const QJsonObject forB = contents(userB, space);
    EXPECT_TRUE(forB.value(QStringLiteral("documents")).toArray().isEmpty());
    EXPECT_TRUE(forB.value(QStringLiteral("uploads")).toArray().isEmpty());
    EXPECT_TRUE(forB.value(QStringLiteral("orders")).toArray().isEmpty());
    EXPECT_EQ(library().space(userA, space)->name, QStringLiteral("A's"));
    // userA's own view still links through the cnr to the two seeded case files.
    EXPECT_EQ(contents(userA, space).value(QStringLiteral("documents")).toArray().size(), 2);
}

// Each request is built by hand with no headers, unlike the get, post and del helpers, which take
// a user. Every library route, including the upload and convert ones, must answer 401.
TEST_F(LibraryRouteTest, EveryLibraryRouteWantsAToken) {
    const std::string id = newId().toStdString();
    const struct {
        const char* method;
        std::string path;
    } cases[] = {
        {"GET", "/api/reader/spaces"},
        {"POST", "/api/reader/spaces"},
        {"DELETE", "/api/reader/spaces/" + id},
        {"GET", "/api/reader/spaces/" + id + "/documents"},
        {"GET", "/api/reader/cases"},
        {"DELETE", "/api/case-files/1"},
        {"DELETE", "/api/reader/uploads/" + id},
        {"POST", "/api/reader/uploads/presign"},
        {"POST", "/api/reader/uploads/complete"},
        {"POST", "/api/reader/convert"},
    };
    for (const auto& c : cases) {
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        const auto result = client().send(request);
        ASSERT_TRUE(result) << c.method << ' ' << c.path;
        EXPECT_EQ(result->status, 401) << c.method << ' ' << c.path;
    }
}

// Purging userA must leave every one of userA's counts at zero, while userB's case, case files and
// stored file stay reachable.
TEST_F(LibraryRouteTest, PurgingAnOwnerRemovesTheirRowsAndFilesOnly) {
    seedCase(userA, QStringLiteral("A1"));
    seedCase(userB, QStringLiteral("B1"));
    const QString space = library().createSpace(userA, SpaceSeed{});
    library().addUpload(userA, space, UploadSeed{newId(), {}, {}, true, 0, {}});
    // userB's file URL is captured before the purge, so the test can show that its stored file is
    // still served afterwards.
    const QString bFile = *library().caseFileUrl(userB, 3);

    server().context().purgeOwner(userA);

    const auto a = library().summary(userA);
    // Summing the counts checks all five kinds of rows with a single comparison.
    EXPECT_EQ(a.spaces + a.cases + a.caseFiles + a.orders + a.uploads, 0);
    const auto b = library().summary(userB);
    EXPECT_EQ(b.cases, 1);
    EXPECT_EQ(b.caseFiles, 2);
    EXPECT_EQ(client().Get(pathOf(bFile))->status, 200);
    EXPECT_EQ(QDir(server().context().filesDir()).entryList(QDir::Files).size(),
              3); // B's two files and order
}

} // namespace
