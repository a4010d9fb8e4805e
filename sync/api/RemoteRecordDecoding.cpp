/*
 * Turns the library endpoints' reply bodies into records. Each reply is parsed, checked to be a
 * JSON object and has its keys converted to camelCase; a RecordReader on the top object fetches
 * the list keys, and listOf runs the single-record decoders over each list's elements. Failures
 * are held in two places: the reader's own, for a missing or mistyped list, and a separate slot
 * for the first failing element. Each record decoder reads its fields in order on one reader, so
 * the failure reported is the first in that order.
 */
#include "sync/api/RemoteRecordDecoding.h"

#include "core/RemoteUrlPolicy.h"
#include "sync/api/JsonTypeNames.h"
#include "sync/api/LenientInt64.h"
#include "sync/api/RecordReader.h"
#include "sync/api/SnakeCaseKeys.h"
#include "sync/api/UuidText.h"

#include <QJsonDocument>

namespace RemoteRecordDecoding {

namespace {

// Keeps the text only when RemoteUrlPolicy accepts it; an absent text stays absent, and a refused
// link is dropped without failing the record.
std::optional<QString> allowedLink(std::optional<QString> text) {
    if (!text || !RemoteUrlPolicy::usableUrl(*text))
        return std::nullopt;
    return text;
}

// Once the reader has failed, the fields read after that hold defaults, so the half-filled record
// is discarded and the reader's first failure is returned instead.
template <typename T> Result<T, DecodingFailure> finish(const RecordReader& reader, T record) {
    if (reader.failure())
        return *reader.failure();
    return record;
}

// Reads a list element by element, recording the element's failure on the reader.
template <typename T, typename Read>
QList<T> listOf(RecordReader& reader, const std::optional<QJsonArray>& array, const QString& key, Read read,
                std::optional<DecodingFailure>& failure) {
    QList<T> list;
    // Nothing is decoded when the list is absent, the reader already failed or an earlier list had
    // a failing element, so only the first failure of a reply is kept.
    if (!array || reader.failed() || failure)
        return list;
    for (qsizetype i = 0; i < array->size(); ++i) {
        // The element's path is the key's path from the reader followed by its index, so the
        // fourth element of a list is named with [3].
        auto element = read(array->at(i), QStringLiteral("%1[%2]").arg(reader.pathOf(key)).arg(i));
        if (!element) {
            // A failing element empties the whole list, so no partial list is ever returned.
            failure = std::move(element).error();
            return {};
        }
        list.append(std::move(element).value());
    }
    return list;
}

Result<QJsonValue, DecodingFailure> parseReply(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return DecodingFailure{QStringLiteral("The reply is not valid JSON: %1.").arg(error.errorString())};
    if (!doc.isObject())
        return DecodingFailure{QStringLiteral("The reply is not a JSON object.")};
    // Keys are converted at every depth here, before any lookup, which is why the decoders below
    // ask for camelCase names such as clientDocId.
    return SnakeCaseKeys::convertKeys(doc.object());
}

Result<QUuid, DecodingFailure> uuidElement(const QJsonValue& value, const QString& path) {
    if (!value.isString())
        return DecodingFailure{QStringLiteral("Expected a UUID string at \"%1\" but found %2.")
                                   .arg(path, JsonTypeNames::describe(value))};
    // UuidText::parse takes only the bare 36-character hyphenated form, so braces or blanks around
    // an id fail here with the invalid-string text.
    if (auto id = UuidText::parse(value.toString()))
        return *id;
    return DecodingFailure{
        QStringLiteral("Attempted to decode UUID from invalid UUID string at \"%1\".").arg(path)};
}

} // namespace

Result<RemoteSpace, DecodingFailure> space(const QJsonValue& value, const QString& path) {
    RecordReader reader(value, path);
    RemoteSpace s;
    // A missing or malformed id fails the reader; the later reads then give defaults and finish
    // reports this first failure.
    s.id = reader.requiredUuid(QStringLiteral("id"));
    s.name = reader.optionalText(QStringLiteral("name"));
    s.folderId = reader.optionalLenientId(QStringLiteral("folderId"));
    s.cnr = reader.optionalText(QStringLiteral("cnr"));
    s.caseRef = reader.optionalText(QStringLiteral("caseRef"));
    return finish(reader, s);
}

Result<RemoteDocument, DecodingFailure> document(const QJsonValue& value, const QString& path) {
    RecordReader reader(value, path);
    RemoteDocument d;
    d.id = reader.lenientId(QStringLiteral("id"));
    d.displayName = reader.optionalText(QStringLiteral("displayName"));
    d.originalFilename = reader.optionalText(QStringLiteral("originalFilename"));
    d.s3Url = allowedLink(reader.optionalText(QStringLiteral("s3Url")));
    d.pageCount = reader.optionalInteger(QStringLiteral("pageCount"));
    d.fileType = reader.optionalText(QStringLiteral("fileType"));
    return finish(reader, d);
}

Result<RemoteUpload, DecodingFailure> upload(const QJsonValue& value, const QString& path) {
    RecordReader reader(value, path);
    RemoteUpload u;
    u.id = reader.lenientId(QStringLiteral("id"));
    u.clientDocId = reader.requiredUuid(QStringLiteral("clientDocId"));
    u.title = reader.optionalText(QStringLiteral("title"));
    u.s3Url = allowedLink(reader.optionalText(QStringLiteral("s3Url")));
    // A status of another JSON type is left absent and does not fail the upload.
    u.processingStatus = reader.forgivingText(QStringLiteral("processingStatus"));
    return finish(reader, u);
}

Result<RemoteCase, DecodingFailure> remoteCase(const QJsonValue& value, const QString& path) {
    RecordReader reader(value, path);
    RemoteCase c;
    c.id = reader.lenientId(QStringLiteral("id"));
    c.name = reader.optionalText(QStringLiteral("name"));
    c.cnr = reader.optionalText(QStringLiteral("cnr"));
    c.caseRef = reader.optionalText(QStringLiteral("caseRef"));
    c.caseType = reader.optionalText(QStringLiteral("caseType"));
    // An absent or null count becomes 0; a count of another JSON type still fails the case.
    c.fileCount = reader.optionalInteger(QStringLiteral("fileCount")).value_or(0);
    c.petitioner = reader.optionalText(QStringLiteral("petitioner"));
    c.respondent = reader.optionalText(QStringLiteral("respondent"));
    return finish(reader, c);
}

Result<RemoteOrder, DecodingFailure> order(const QJsonValue& value, const QString& path) {
    RecordReader reader(value, path);
    RemoteOrder o;
    // The id is read past the reader, so an id that cannot be read neither fails the order nor
    // stops the later fields; it is skipped when the value was not an object. Since only forgiving
    // reads follow, an order fails only when it is not a JSON object.
    if (!reader.failed())
        o.id = decodeLenientOptionalInt64(reader.object(), QStringLiteral("id")).value_or(0);
    o.source = reader.forgivingText(QStringLiteral("source"));
    o.orderNumber = reader.forgivingText(QStringLiteral("orderNumber"));
    o.orderDate = reader.forgivingText(QStringLiteral("orderDate"));
    o.judge = reader.forgivingText(QStringLiteral("judge"));
    o.url = allowedLink(reader.forgivingText(QStringLiteral("url")));
    return finish(reader, o);
}

Result<SpacesResponse, DecodingFailure> spacesResponse(const QByteArray& body) {
    auto json = parseReply(body);
    if (!json)
        return std::move(json).error();
    RecordReader reader(*json, {});
    std::optional<DecodingFailure> failure;
    SpacesResponse response;
    const auto spaces = reader.requiredArray(QStringLiteral("spaces"));
    // Both keys are fetched before any element is decoded, so a missing or mistyped list is
    // reported ahead of any element failure.
    const auto deleted = reader.optionalArray(QStringLiteral("deleted"));
    response.spaces = listOf<RemoteSpace>(reader, spaces, QStringLiteral("spaces"), space, failure);
    response.deleted = listOf<QUuid>(reader, deleted, QStringLiteral("deleted"), uuidElement, failure);
    // The two failures are never both set: the reader can only fail while fetching the keys, and
    // then listOf decodes nothing.
    if (reader.failure())
        return *reader.failure();
    if (failure)
        return *failure;
    return response;
}

Result<DocumentsResponse, DecodingFailure> documentsResponse(const QByteArray& body) {
    auto json = parseReply(body);
    if (!json)
        return std::move(json).error();
    RecordReader reader(*json, {});
    std::optional<DecodingFailure> failure;
    DocumentsResponse response;
    const auto documents = reader.requiredArray(QStringLiteral("documents"));
    const auto uploads = reader.optionalArray(QStringLiteral("uploads"));
    const auto orders = reader.optionalArray(QStringLiteral("orders"));
    // The lists are decoded in this order and an element failure stops the ones after it, so a bad
    // document leaves uploads and orders undecoded.
    response.documents =
        listOf<RemoteDocument>(reader, documents, QStringLiteral("documents"), document, failure);
    response.uploads = listOf<RemoteUpload>(reader, uploads, QStringLiteral("uploads"), upload, failure);
    response.orders = listOf<RemoteOrder>(reader, orders, QStringLiteral("orders"), order, failure);
    if (reader.failure())
        return *reader.failure();
    if (failure)
        return *failure;
    return response;
}

Result<CasesResponse, DecodingFailure> casesResponse(const QByteArray& body) {
    auto json = parseReply(body);
    if (!json)
        return std::move(json).error();
    RecordReader reader(*json, {});
    std::optional<DecodingFailure> failure;
    CasesResponse response;
    const auto cases = reader.requiredArray(QStringLiteral("cases"));
    response.cases = listOf<RemoteCase>(reader, cases, QStringLiteral("cases"), remoteCase, failure);
    if (reader.failure())
        return *reader.failure();
    if (failure)
        return *failure;
    return response;
}

} // namespace RemoteRecordDecoding
