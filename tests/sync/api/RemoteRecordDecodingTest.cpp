/*
 * Pins down how RemoteRecordDecoding turns backend JSON replies into spaces, documents, uploads,
 * orders and cases. Each test feeds raw bytes to spacesResponse, documentsResponse or
 * casesResponse, then checks either the decoded records or that the whole reply fails with a
 * description. Ids follow a lenient Int64 rule that accepts JSON numbers and signed decimal text.
 * A bad id fails a document but reads as 0 in an order. Links are kept only when https, or http to
 * a loopback host. Some upload and order fields that don't decode are read as absent rather than
 * failing the reply.
 */
#include "sync/api/RemoteRecordDecoding.h"

#include "sync/api/LenientInt64.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Wraps the given raw JSON as the id of the only document in a documents reply, so one id text can
// be tried on the document path.
QByteArray documentsWithDocumentId(const char* idJson) {
    return QByteArray(R"({"documents": [{"id": )") + idJson + "}]}";
}

// Puts the same id in an order instead, with an empty documents list because that key is required.
// The judge field lets a test see that the rest of the order survives a bad id.
QByteArray documentsWithOrderId(const char* idJson) {
    return QByteArray(R"({"documents": [], "orders": [{"id": )") + idJson + R"(, "judge": "A. Judge"}]})";
}

// These are the two ends of qint64. The accepted forms reach both ends, and one past the top,
// 9223372036854775808, must fail.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// Every form here must decode to the same value in a document and in an order. The forms are a
// JSON integer, a whole-valued double such as 42.0, and text with an optional + or - and leading
// zeros, such as "007" giving 7.
TEST(LenientIds, AcceptedForms) {
    const struct {
        const char* json;
        qint64 expected;
    } cases[] = {
        {"42", 42},
        {"\"42\"", 42},
        {"\"+42\"", 42},
        {"\"-42\"", -42},
        {"\"+255\"", 255},
        {"\"-7\"", -7},
        {"\"007\"", 7},
        {"42.0", 42},
        {"9223372036854775807", kMax},
        {"\"9223372036854775807\"", kMax},
        {"\"-9223372036854775808\"", kMin},
        {"-9223372036854775808", kMin},
    };
    // ASSERT ends the test at the first failing case and prints the decoder's own description next
    // to the id text.
    for (const auto& c : cases) {
        auto documents = RemoteRecordDecoding::documentsResponse(documentsWithDocumentId(c.json));
        ASSERT_TRUE(documents.hasValue()) << c.json << ": " << documents.error().description.toStdString();
        EXPECT_EQ(documents->documents.at(0).id, c.expected) << c.json;

        auto orders = RemoteRecordDecoding::documentsResponse(documentsWithOrderId(c.json));
        ASSERT_TRUE(orders.hasValue()) << c.json;
        EXPECT_EQ(orders->orders.at(0).id, c.expected) << c.json;
    }
}

// Text that is not an optional sign and digits fails the whole reply with exactly this text; the
// same id in an order reads as 0 and the order is kept.
TEST(LenientIds, MalformedTextFailsTheReplyWithItsExactDescriptionButAnOrderBecomesZero) {
    // The last case is decimal text one past kMax. It overflows and is treated just like malformed
    // text, with the same description form.
    const struct {
        const char* json;
        const char* description;
    } cases[] = {
        {R"("42 ")", R"(Expected Int64, got "42 ")"},
        {R"(" 4")", R"(Expected Int64, got " 4")"},
        {R"("4 2")", R"(Expected Int64, got "4 2")"},
        {R"("4.2")", R"(Expected Int64, got "4.2")"},
        {R"("")", R"(Expected Int64, got "")"},
        {R"("+")", R"(Expected Int64, got "+")"},
        {R"("+-4")", R"(Expected Int64, got "+-4")"},
        {R"("1,000")", R"(Expected Int64, got "1,000")"},
        {R"("0x1F")", R"(Expected Int64, got "0x1F")"},
        {R"("٤٢")", R"(Expected Int64, got "٤٢")"}, // digits, but not ASCII digits
        {R"("9223372036854775808")", R"(Expected Int64, got "9223372036854775808")"},
    };
    for (const auto& c : cases) {
        auto documents = RemoteRecordDecoding::documentsResponse(documentsWithDocumentId(c.json));
        ASSERT_FALSE(documents.hasValue()) << c.json;
        EXPECT_EQ(documents.error().description, QString::fromUtf8(c.description));

        auto orders = RemoteRecordDecoding::documentsResponse(documentsWithOrderId(c.json));
        ASSERT_TRUE(orders.hasValue()) << c.json;
        EXPECT_EQ(orders->orders.at(0).id, 0);
        EXPECT_EQ(orders->orders.at(0).judge, QStringLiteral("A. Judge"));
    }
}

// Values that are neither text nor whole numbers in range fail the document. Their description is
// not the Expected Int64 one, which is kept for malformed text. The number 9223372036854775808 is
// one past kMax, and 4.2 is not whole.
TEST(LenientIds, ValuesThatAreNeitherWholeNumbersNorTextFail) {
    for (const char* json : {"4.2", "9223372036854775808", "true", "null", "[1]", "{}"}) {
        auto documents = RemoteRecordDecoding::documentsResponse(documentsWithDocumentId(json));
        ASSERT_FALSE(documents.hasValue()) << json;
        EXPECT_FALSE(documents.error().description.startsWith("Expected Int64")) << json;

        auto orders = RemoteRecordDecoding::documentsResponse(documentsWithOrderId(json));
        ASSERT_TRUE(orders.hasValue()) << json;
        EXPECT_EQ(orders->orders.at(0).id, 0);
    }
    // No id at all: the document fails (key not found), the order is read with id 0.
    EXPECT_FALSE(
        RemoteRecordDecoding::documentsResponse(R"({"documents": [{"display_name": "x"}]})").hasValue());
    auto order = RemoteRecordDecoding::documentsResponse(R"({"documents": [], "orders": [{"judge": "J"}]})");
    ASSERT_TRUE(order.hasValue());
    EXPECT_EQ(order->orders.at(0).id, 0);
}

// decodeLenientOptionalInt64 reads one key of an object. Malformed text, null and a missing key
// all give nullopt instead of an error.
TEST(LenientIds, OptionalFormNeverFails) {
    const QJsonObject object{{"a", "12"}, {"b", "x"}, {"c", QJsonValue::Null}};
    EXPECT_EQ(decodeLenientOptionalInt64(object, "a"), 12);
    EXPECT_EQ(decodeLenientOptionalInt64(object, "b"), std::nullopt);
    EXPECT_EQ(decodeLenientOptionalInt64(object, "c"), std::nullopt);
    EXPECT_EQ(decodeLenientOptionalInt64(object, "missing"), std::nullopt);
}

// Keys arrive in snake_case and are matched after conversion to camelCase, so folder_id lands in
// folderId. The extra owner key is ignored, and null name and folder_id read as absent. The third
// space already writes folderId and is accepted too. Ids match whatever their letter case in the
// JSON, since QUuid compares values.
TEST(RemoteRecords, SpacesReplyWithEveryFieldInSnakeCase) {
    auto reply = RemoteRecordDecoding::spacesResponse(R"({
        "success": true,
        "spaces": [
            {"id": "6f1c2a9e-1b7d-4c3e-9a55-0d2f8e4b7c11", "name": "Sharma v. State", "folder_id": "17",
             "cnr": "MHHC010012342024", "case_ref": "WP 12/2024", "owner": "ignored"},
            {"id": "6F1C2A9E-1B7D-4C3E-9A55-0D2F8E4B7C12", "name": null, "folder_id": null},
            {"id": "6F1C2A9E-1B7D-4C3E-9A55-0D2F8E4B7C13", "folderId": 5}
        ],
        "deleted": ["0C3B6D7E-8F90-4A1B-B2C3-D4E5F6A7B8C9"]
    })");
    ASSERT_TRUE(reply.hasValue()) << reply.error().description.toStdString();
    ASSERT_EQ(reply->spaces.size(), 3);
    // folder_id arrives as the text "17" and still decodes to 17 through the lenient rule.
    const RemoteSpace first{QUuid("6F1C2A9E-1B7D-4C3E-9A55-0D2F8E4B7C11"), QStringLiteral("Sharma v. State"),
                            17, QStringLiteral("MHHC010012342024"), QStringLiteral("WP 12/2024")};
    EXPECT_EQ(reply->spaces.at(0), first);
    EXPECT_EQ(reply->spaces.at(1),
              (RemoteSpace{QUuid("6F1C2A9E-1B7D-4C3E-9A55-0D2F8E4B7C12"), {}, {}, {}, {}}));
    EXPECT_EQ(reply->spaces.at(2).folderId, 5);
    EXPECT_EQ(reply->deleted, QList<QUuid>{QUuid("0C3B6D7E-8F90-4A1B-B2C3-D4E5F6A7B8C9")});
}

// Checks only the envelope. spaces must be present and an array. deleted may be missing or null,
// but otherwise must be an array of canonical UUID strings. One bad space fails the whole reply.
// Accepted cases carry no records, so the loop also checks that both lists come back empty.
TEST(RemoteRecords, SpacesEnvelope) {
    const struct {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"spaces": []})", true},
        {R"({"spaces": [], "deleted": null})", true},
        {R"({"deleted": []})", false}, // no "spaces"
        {R"({"spaces": null})", false},
        {R"({"spaces": {}})", false},
        {R"({"spaces": [], "deleted": ["not-a-uuid"]})", false},
        {R"({"spaces": [], "deleted": "x"})", false},
        {R"({"spaces": [{"name": "no id"}]})", false},
        {R"({"spaces": [{"id": "{6F1C2A9E-1B7D-4C3E-9A55-0D2F8E4B7C11}"}]})", false}, // braces: not canonical
        {R"({"spaces": [{"id": "6F1C2A9E-1B7D-4C3E-9A55-0D2F8E4B7C11", "folder_id": "1a"}]})", false},
        {R"({"spaces": [{"id": "6F1C2A9E-1B7D-4C3E-9A55-0D2F8E4B7C11", "name": 3}]})", false},
        {R"([])", false},
        {R"(not json)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto reply = RemoteRecordDecoding::spacesResponse(c.json);
        EXPECT_EQ(reply.hasValue(), c.ok) << c.json;
        if (reply.hasValue()) {
            EXPECT_TRUE(reply->spaces.isEmpty());
            EXPECT_TRUE(reply->deleted.isEmpty());
        }
    }
}

// Decodes one record of each list, field by field. The upload's id "-3" shows that negative text
// ids are accepted. Its lower-case client_doc_id equals the upper-case QUuid.
TEST(RemoteRecords, DocumentsReplyWithUploadsAndOrders) {
    auto reply = RemoteRecordDecoding::documentsResponse(R"({
        "documents": [{"id": 11, "display_name": "Petition.pdf", "original_filename": "petition final.pdf",
                       "s3_url": "https://files.example.in/a.pdf", "page_count": 12, "file_type": "pdf"}],
        "uploads": [{"id": "-3", "client_doc_id": "a1b2c3d4-e5f6-4a1b-8c9d-0e1f2a3b4c5d", "title": "Notes",
                     "s3_url": "http://127.0.0.1:9000/f/3", "processing_status": 3}],
        "orders": [{"id": "8", "source": "ecourts", "order_number": 7, "order_date": "05-02-2024",
                    "judge": "Hon'ble Justice A", "url": "https://orders.example.in/8.pdf"}]
    })");
    ASSERT_TRUE(reply.hasValue()) << reply.error().description.toStdString();
    const RemoteDocument document{11,
                                  QStringLiteral("Petition.pdf"),
                                  QStringLiteral("petition final.pdf"),
                                  QStringLiteral("https://files.example.in/a.pdf"),
                                  12,
                                  QStringLiteral("pdf")};
    EXPECT_EQ(reply->documents, QList<RemoteDocument>{document});
    const RemoteUpload upload{-3, QUuid("A1B2C3D4-E5F6-4A1B-8C9D-0E1F2A3B4C5D"), QStringLiteral("Notes"),
                              QStringLiteral("http://127.0.0.1:9000/f/3"), std::nullopt};
    EXPECT_EQ(reply->uploads, QList<RemoteUpload>{upload}); // processing_status 3 is forgiven as absent
    const RemoteOrder order{8,
                            QStringLiteral("ecourts"),
                            std::nullopt,
                            QStringLiteral("05-02-2024"),
                            QStringLiteral("Hon'ble Justice A"),
                            QStringLiteral("https://orders.example.in/8.pdf")};
    EXPECT_EQ(reply->orders, QList<RemoteOrder>{order}); // order_number 7 is forgiven as absent
}

// documents must be present, while uploads and orders may be missing or null and then read as
// empty lists. In documents and uploads, a field of the wrong type fails the reply, including
// page_count 2.5 or "2". The last case shows an order with wrong-typed id, url and judge that
// still decodes.
TEST(RemoteRecords, DocumentsEnvelopeAndFieldRules) {
    const struct {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"documents": []})", true}, // uploads and orders absent: empty lists
        {R"({"documents": [], "uploads": null, "orders": null})", true},
        {R"({"uploads": [], "orders": []})", false}, // no documents
        {R"({"documents": [{"id": 1, "page_count": 2.5}]})", false},
        {R"({"documents": [{"id": 1, "page_count": "2"}]})", false},
        {R"({"documents": [{"id": 1, "display_name": 3}]})", false},
        {R"({"documents": [{"id": 1}, 5]})", false}, // one bad element fails the list
        {R"({"documents": [], "uploads": [{"id": 1, "client_doc_id": "A1B2C3D4-E5F6-4A1B-8C9D-0E1F2A3B4C5D", "title": 3}]})",
         false},
        {R"({"documents": [], "uploads": [{"id": 1}]})", false}, // no client_doc_id
        {R"({"documents": [], "orders": ["not an object"]})", false},
        {R"({"documents": [], "orders": [{"id": [], "url": 5, "judge": null}]})", true},
    };
    for (const auto& c : cases) {
        auto reply = RemoteRecordDecoding::documentsResponse(c.json);
        EXPECT_EQ(reply.hasValue(), c.ok) << c.json;
    }
}

// Links from the backend are used only when https, or http to this computer; others are absent.
TEST(RemoteRecords, LinksThatAreNotHttpsOrLoopbackAreDropped) {
    const struct {
        const char* url;
        bool kept;
    } cases[] = {
        {"https://files.example.in/a.pdf", true},
        {"HTTPS://files.example.in/a.pdf", true},
        {"http://127.0.0.1:8765/files/a", true},
        {"http://127.8.0.1/files/a", true},
        {"http://[::1]:8765/files/a", true},
        {"http://localhost:8765/files/a", true},
        {"http://files.example.in/a.pdf", false},
        {"http://127.0.0.1.evil.example/a", false},
        {"file:///etc/passwd", false},
        {"ftp://files.example.in/a.pdf", false},
        {"javascript:alert(1)", false},
        {"/relative/a.pdf", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // Encodes the URL as a string inside a JSON array. This yields a correctly quoted and
        // escaped literal to splice into the reply.
        const QByteArray url =
            QJsonDocument(QJsonArray{QString::fromLatin1(c.url)}).toJson(QJsonDocument::Compact);
        // Compact output is the string wrapped in brackets, so mid(1, size - 2) drops the first
        // and last byte, the brackets.
        const QByteArray text = url.mid(1, url.size() - 2);
        auto reply = RemoteRecordDecoding::documentsResponse(
            R"({"documents": [{"id": 1, "s3_url": )" + text +
            R"(}], "uploads": [{"id": 2, "client_doc_id": "A1B2C3D4-E5F6-4A1B-8C9D-0E1F2A3B4C5D", "s3_url": )" +
            text + R"(}], "orders": [{"id": 3, "url": )" + text + "}]}");
        // The same link sits in a document, an upload and an order, and all three must agree on
        // keeping it. A dropped link never fails the reply.
        ASSERT_TRUE(reply.hasValue()) << c.url;
        EXPECT_EQ(reply->documents.at(0).s3Url.has_value(), c.kept) << c.url;
        EXPECT_EQ(reply->uploads.at(0).s3Url.has_value(), c.kept) << c.url;
        EXPECT_EQ(reply->orders.at(0).url.has_value(), c.kept) << c.url;
    }
}

// Cases decode with text or numeric ids, and a null or missing file_count reads as 0. For case 14,
// which has no name, displayTitle gives "Case 14".
TEST(RemoteRecords, CasesReply) {
    auto reply = RemoteRecordDecoding::casesResponse(R"json({
        "cases": [
            {"id": "12", "name": "Writ Petition", "cnr": "KLHC01", "case_ref": "WP 1", "case_type": "WP(C)",
             "file_count": 3, "petitioner": "STATE OF KERALA", "respondent": "union of india"},
            {"id": 13, "file_count": null},
            {"id": 14}
        ]
    })json");
    ASSERT_TRUE(reply.hasValue()) << reply.error().description.toStdString();
    const RemoteCase first{12,
                           QStringLiteral("Writ Petition"),
                           QStringLiteral("KLHC01"),
                           QStringLiteral("WP 1"),
                           QStringLiteral("WP(C)"),
                           3,
                           QStringLiteral("STATE OF KERALA"),
                           QStringLiteral("union of india")};
    EXPECT_EQ(reply->cases.at(0), first);
    EXPECT_EQ(reply->cases.at(1).fileCount, 0);
    EXPECT_EQ(reply->cases.at(2).fileCount, 0);
    EXPECT_EQ(reply->cases.at(2).displayTitle(), QStringLiteral("Case 14"));

    // Unlike id, file_count is strict, so the text "3" fails. A non-string petitioner fails too,
    // and so does a reply with no cases key.
    EXPECT_FALSE(
        RemoteRecordDecoding::casesResponse(R"({"cases": [{"id": 1, "file_count": "3"}]})").hasValue());
    EXPECT_FALSE(
        RemoteRecordDecoding::casesResponse(R"({"cases": [{"id": 1, "petitioner": false}]})").hasValue());
    EXPECT_FALSE(RemoteRecordDecoding::casesResponse(R"({"success": true})").hasValue());
}

} // namespace
