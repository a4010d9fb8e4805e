/*
 * Tests of the sync endpoint over HTTP: how push builds its request body, and how pull and push
 * replies are decoded into PullResult and PushResult. Shared fixtures build a fully populated
 * comment, its expected JSON form, and raw reply texts that tests can bend into malformed shapes
 * through fault rules. Push and pull both POST to /api/reader/sync with a space id, a cursor and a
 * list of changes. The tests check exact bodies, ordering, escapes for text that JSON readers
 * could mangle, and that any reply breaking the format fails the whole call as a decoding failure.
 */
#include "ApiTestSupport.h"
#include "FaultRule.h"
#include "sync/workspace/WorkspaceJson.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

namespace {

using standin::FaultRule;

// The same id serves as both the project and the space of every object here.
const QUuid kProject("6f1c2a9e-1b7d-4c3e-9a55-0d2f8e4b7c11");
const QUuid kDocument("0c3b6d7e-8f90-4a1b-b2c3-d4e5f6a7b8c9");
const QUuid kObject("a1b2c3d4-e5f6-4a1b-8c9d-0e1f2a3b4c5d");
const QUuid kLink("b2c3d4e5-f6a7-4b2c-9d0e-1f2a3b4c5d6e");
const QDateTime kEdited(QDate(2025, 3, 1), QTime(10, 15, 30), Qt::UTC);

// Every optional part is filled: a canvas rect, text, ink bytes that begin with a zero byte, and
// one anchor with a quad and a quote. An omission in the encoder would therefore show up in the
// body.
WorkspaceObject drawnComment() {
    return WorkspaceObject{
        .id = kObject,
        .projectId = kProject,
        .spaceId = kProject,
        .kind = WorkspaceObjectKind::comment,
        .coordSpace = CoordSpace::canvas,
        .canvas = CanvasRect{10, 20, 30, 40},
        .text = QStringLiteral("Contradicts para 4"),
        .inkData = QByteArray("\x00\x01ink", 5),
        .anchors = {WorkspaceAnchor{.documentId = kDocument,
                                    .pageIndex = 2,
                                    .quads = {WorkspaceAnchor::quad(QRectF(10, 20, 30, 5))},
                                    .quoteExact = QStringLiteral("the said agreement")}},
        .updatedAt = kEdited,
        .version = 3,
    };
}

// UUIDs go on the wire without braces and in upper case, so expected JSON uses this form.
QString upper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A rect of x 10, y 20, width 30, height 5 becomes the quad 10,25, 40,25, 10,20, 40,20, that is,
// the corners at y+h first, then those at y. Times appear as whole UTC seconds ending in "Z".
QJsonObject expectedCommentJson() {
    return QJsonObject{
        {"id", upper(kObject)},
        {"projectId", upper(kProject)},
        {"spaceId", upper(kProject)},
        {"kind", "comment"},
        {"coordSpace", "canvas"},
        {"canvas", QJsonObject{{"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}}},
        {"text", "Contradicts para 4"},
        {"inkData", "AAFpbms="},
        {"anchors", QJsonArray{QJsonObject{{"documentId", upper(kDocument)},
                                           {"pageIndex", 2},
                                           {"quads", QJsonArray{QJsonArray{10, 25, 40, 25, 10, 20, 40, 20}}},
                                           {"quoteExact", "the said agreement"}}}},
        {"updatedAt", "2025-03-01T10:15:30Z"},
        {"version", 3},
    };
}

// The arguments are pasted in raw as JSON, so passing "\"42\"" makes the cursor a string, and
// accepted must be the text of a JSON array.
QByteArray syncReply(const QString& changesJson, const QString& nextCursor = "7",
                     const QString& accepted = "[]") {
    return QStringLiteral(R"({"nextCursor": %1, "accepted": %2, "changes": %3})")
        .arg(nextCursor, accepted, changesJson)
        .toUtf8();
}

// Every change built here has kLink as its entity id; op and entity type are pasted in unchecked,
// so invalid values can be made.
QString changeJson(const QString& at, const QString& op = "delete", const QString& entityType = "object") {
    return QStringLiteral(R"({"entityType": "%1", "entityId": "%2", "op": "%3", "at": "%4"})")
        .arg(entityType, upper(kLink), op, at);
}

using ApiSync = ApiTest;

TEST_F(ApiSync, APushSendsTheExactBodyAndAPullGetsTheChangesBack) {
    APISyncTransport client = transport();
    const QList<Change> changes{Change::upsertOf(drawnComment()),
                                Change::deletion(SyncEntityType::link, kLink, kEdited.addSecs(5))};
    auto pushed = await(client.push(kProject, changes));
    ASSERT_TRUE(pushed.hasValue()) << describeResult(pushed);
    // The accepted ids cover both the upsert and the deletion.
    EXPECT_EQ(pushed->acceptedEntityIds, (QSet<QUuid>{kObject, kLink}));

    const auto sent = requestsTo("/api/reader/sync");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + issuedToken());
    // The body is compact JSON, with no line breaks.
    EXPECT_FALSE(sent[0].body.contains('\n'));
    // No null appears in the body, so fields without a value are left out rather than written as
    // null.
    EXPECT_FALSE(sent[0].body.contains("null"));
    // A push sends cursor 0. The upsert carries its full object, while the deletion has only its
    // id, type and time, five seconds after kEdited.
    const QJsonObject expected{
        {"spaceId", upper(kProject)},
        {"cursor", 0},
        {"changes", QJsonArray{QJsonObject{{"entityType", "object"},
                                           {"entityId", upper(kObject)},
                                           {"op", "upsert"},
                                           {"at", "2025-03-01T10:15:30Z"},
                                           {"object", expectedCommentJson()}},
                               QJsonObject{{"entityType", "link"},
                                           {"entityId", upper(kLink)},
                                           {"op", "delete"},
                                           {"at", "2025-03-01T10:15:35Z"}}}},
    };
    EXPECT_EQ(bodyOf(sent[0]), expected) << sent[0].body.toStdString();

    auto pulled = await(client.pull(kProject, 0));
    ASSERT_TRUE(pulled.hasValue()) << describeResult(pulled);
    EXPECT_FALSE(pulled->hasMore);
    ASSERT_EQ(pulled->changes.size(), 2);
    // nextCursor is the seq of the last change returned.
    EXPECT_EQ(pulled->nextCursor, pulled->changes.last().seq);
    // The server assigns each change a seq, so seq is cleared before comparing with what was
    // pushed; every other field must come back unchanged and in the same order.
    for (qsizetype i = 0; i < changes.size(); ++i) {
        Change withoutSeq = pulled->changes.at(i);
        EXPECT_TRUE(withoutSeq.seq.has_value());
        withoutSeq.seq.reset();
        EXPECT_EQ(withoutSeq, changes.at(i));
    }
    // A pull is the same POST with an empty changes list.
    const auto pullRequest = requestsTo("/api/reader/sync").back();
    EXPECT_EQ(bodyOf(pullRequest),
              (QJsonObject{{"spaceId", upper(kProject)}, {"cursor", 0}, {"changes", QJsonArray{}}}));
}

// A push with no changes still makes a request, and a pull sends the cursor it was given, here 41.
TEST_F(ApiSync, AnEmptyPushStillSendsAndAPullSendsItsCursor) {
    APISyncTransport client = transport();
    ASSERT_TRUE(await(client.push(kProject, {})).hasValue());
    ASSERT_TRUE(await(client.pull(kProject, 41)).hasValue());
    const auto sent = requestsTo("/api/reader/sync");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(bodyOf(sent[0]),
              (QJsonObject{{"spaceId", upper(kProject)}, {"cursor", 0}, {"changes", QJsonArray{}}}));
    EXPECT_EQ(bodyOf(sent[1]),
              (QJsonObject{{"spaceId", upper(kProject)}, {"cursor", 41}, {"changes", QJsonArray{}}}));
}

TEST_F(ApiSync, APullReportsNoMoreAndKeepsTheReplysOrder) {
    // The first change is one second later than the second, so keeping it first shows the reply's
    // order is not re-sorted by time.
    const QString changes = "[" + changeJson("2025-03-01T10:15:31Z") + "," +
                            changeJson("2025-03-01T10:15:30Z", "delete", "link") + "]";
    faults().add(
        FaultRule::reply("POST", "/api/reader/sync", 200, syncReply(changes, "9000000000000000000")));
    auto pulled = await(transport().pull(kProject, 3));
    ASSERT_TRUE(pulled.hasValue()) << describeResult(pulled);
    EXPECT_FALSE(pulled->hasMore);
    EXPECT_EQ(pulled->nextCursor, 9000000000000000000LL);
    ASSERT_EQ(pulled->changes.size(), 2);
    EXPECT_EQ(pulled->changes.at(0).at, kEdited.addSecs(1));
    EXPECT_EQ(pulled->changes.at(1).entityType, SyncEntityType::link);
}

TEST_F(ApiSync, AcceptedIdsCollapseToASetAndTheReplysChangesAreDropped) {
    // kObject appears twice and kLink in lower case; the set still holds only the two ids.
    const QString accepted =
        QStringLiteral(R"(["%1", "%2", "%1"])").arg(upper(kObject), upper(kLink).toLower());
    faults().add(FaultRule::reply("POST", "/api/reader/sync", 200,
                                  syncReply("[" + changeJson("2025-03-01T10:15:31Z") + "]", "12", accepted)));
    auto pushed = await(transport().push(kProject, {Change::upsertOf(drawnComment())}));
    ASSERT_TRUE(pushed.hasValue()) << describeResult(pushed);
    // A push takes its cursor from the reply, while the reply's changes have no place in
    // PushResult.
    EXPECT_EQ(pushed->nextCursor, 12);
    EXPECT_EQ(pushed->acceptedEntityIds, (QSet<QUuid>{kObject, kLink}));
}

// A U+FEFF that begins a text is escaped both ways (a reader like QJsonDocument drops it raw), and a
// lone surrogate, which UTF-8 cannot hold, goes as an escape.
TEST_F(ApiSync, TextsCrossTheWireExactly) {
    WorkspaceObject comment = drawnComment();
    // The text begins with U+FEFF and ends in a lone high surrogate.
    comment.text = QChar(0xfeff) + QStringLiteral("note") + QChar(0xd800);
    ASSERT_TRUE(await(transport().push(kProject, {Change::upsertOf(comment)})).hasValue());
    const QByteArray sent = requestsTo("/api/reader/sync").back().body;
    EXPECT_TRUE(sent.contains(R"("text":"\ufeffnote\ud800")")) << sent.toStdString();

    QJsonObject pulledJson = expectedCommentJson();
    pulledJson["text"] = QString(QChar(0xfeff)) + QStringLiteral("pulled");
    const QJsonObject change{{"entityType", "object"},
                             {"entityId", upper(kObject)},
                             {"op", "upsert"},
                             {"at", "2025-03-01T10:15:30Z"},
                             {"object", pulledJson}};
    const QByteArray changes = QJsonDocument(QJsonArray{change}).toJson(QJsonDocument::Compact);
    // This assert checks that the Compact writer puts U+FEFF into the reply raw, unescaped, so the
    // pull must keep a raw leading mark rather than drop it.
    ASSERT_TRUE(changes.contains("\"\xef\xbb\xbfpulled\""));
    faults().add(FaultRule::reply("POST", "/api/reader/sync", 200, syncReply(QString::fromUtf8(changes))));
    auto pulled = await(transport().pull(kProject, 0));
    ASSERT_TRUE(pulled.hasValue()) << describeResult(pulled);
    ASSERT_EQ(pulled->changes.size(), 1);
    EXPECT_EQ(pulled->changes.at(0).object->text, pulledJson["text"].toString());
}

// Each of these replies fails the whole call, so the engine keeps its cursor.
TEST_F(ApiSync, RepliesThatBreakTheSyncFormatFailDecoding) {
    // Each body below fails decoding. Times must be whole seconds with a zone, and the cursor a
    // JSON integer that is not null. Op and entity type must be known values, matched with case,
    // as "Object" shows. Keys are camel case, accepted and changes must both be present, accepted
    // ids must be UUIDs, and the top level must be an object. A 204 passes the status check but
    // its empty body cannot be decoded.
    const QString good = changeJson("2025-03-01T10:15:31Z");
    const struct {
        const char* what;
        QByteArray body;
        int status;
    } cases[] = {
        {"fractional seconds", syncReply("[" + changeJson("2025-03-01T10:15:31.250Z") + "]"), 200},
        {"date without zone", syncReply("[" + changeJson("2025-03-01T10:15:31") + "]"), 200},
        {"text cursor", syncReply("[" + good + "]", "\"42\""), 200},
        {"fractional cursor", syncReply("[]", "4.5"), 200},
        {"unknown op", syncReply("[" + changeJson("2025-03-01T10:15:31Z", "remove") + "]"), 200},
        {"unknown entity type", syncReply("[" + changeJson("2025-03-01T10:15:31Z", "delete", "Object") + "]"),
         200},
        {"snake case keys", R"({"next_cursor": 1, "accepted": [], "changes": []})", 200},
        {"missing accepted", R"({"nextCursor": 1, "changes": []})", 200},
        {"missing changes", R"({"nextCursor": 1, "accepted": []})", 200},
        {"bad accepted id", R"({"nextCursor": 1, "accepted": ["x"], "changes": []})", 200},
        {"null cursor", R"({"nextCursor": null, "accepted": [], "changes": []})", 200},
        {"not an object", "[]", 200},
        {"empty 204", "", 204},
    };
    for (const auto& c : cases) {
        faults().add(FaultRule::reply("POST", "/api/reader/sync", c.status, c.body));
        auto pulled = await(transport().pull(kProject, 0));
        EXPECT_NE(decodingFailure(pulled), nullptr) << c.what << ": " << describeResult(pulled);
    }
}

// A NaN width cannot be written as JSON, so encoding fails before any request is made, and the
// error is reported as a decoding failure.
TEST_F(ApiSync, AChangeHoldingANonFiniteNumberIsNotSent) {
    WorkspaceObject broken = drawnComment();
    broken.canvas->width = std::numeric_limits<double>::quiet_NaN();
    auto pushed = await(transport().push(kProject, {Change::upsertOf(broken)}));
    EXPECT_NE(decodingFailure(pushed), nullptr) << describeResult(pushed);
    EXPECT_TRUE(requestsTo("/api/reader/sync").empty());
}

// A 304 fails here too, along with 401 and 500, and the error keeps each body text exactly.
TEST_F(ApiSync, StatusesOutsideTheSuccessRangeFailAsServerErrors) {
    const struct {
        int status;
        const char* body; // a 304 reply has no body
    } cases[] = {{304, ""}, {401, "<html>no</html>"}, {500, "<html>no</html>"}};
    for (const auto& c : cases) {
        faults().add(FaultRule::reply("POST", "/api/reader/sync", c.status, c.body, "text/html"));
        auto pushed = await(transport().push(kProject, {}));
        ASSERT_NE(transportError(pushed), nullptr) << c.status << ": " << describeResult(pushed);
        EXPECT_EQ(*transportError(pushed), SyncTransportError::server(c.status, c.body));
    }
}

} // namespace
