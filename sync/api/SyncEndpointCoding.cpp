/*
 * Encodes a SyncRequest into the sync endpoint's body and decodes its reply. Both directions share
 * one date coding and pass the JSON text through JsonTextBoms::escaped. Decoding reads nextCursor,
 * accepted and changes in that order and returns the first failure, prefixed with the member's
 * path.
 */
#include "sync/api/SyncEndpointCoding.h"

#include "sync/workspace/JsonTextBoms.h"
#include "sync/workspace/WorkspaceJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace SyncEndpointCoding {

namespace {
constexpr DateCoding kDates = DateCoding::Iso8601Seconds;

// Only an absent member fails here; a null is passed on to the member's own decoder.
Result<QJsonValue, DecodingFailure> requiredMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return DecodingFailure{QStringLiteral("The sync reply has no \"%1\".").arg(key)};
    return value;
}

DecodingFailure at(const QString& path, const DecodingFailure& failure) {
    return DecodingFailure{path + QStringLiteral(": ") + failure.description};
}
} // namespace

Result<QByteArray, DecodingFailure> encode(const SyncRequest& request) {
    const QJsonArray changes = toJson(request.changes, kDates);
    // The check runs on the converted changes before anything is written, and the path it finds is
    // appended to "changes" in the failure text.
    if (auto path = findNonFiniteNumber(changes))
        return DecodingFailure{
            QStringLiteral("Cannot encode a number that is not finite at changes%1.").arg(*path)};
    const QJsonObject body{{QStringLiteral("spaceId"), uuidText(request.spaceId)},
                           {QStringLiteral("cursor"), request.cursor},
                           {QStringLiteral("changes"), changes}};
    // Texts go exactly as they are: a U+FEFF that begins one is escaped, since a reader like
    // QJsonDocument drops it raw.
    return JsonTextBoms::escaped(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

Result<SyncResponse, DecodingFailure> decodeResponse(const QByteArray& body) {
    QJsonParseError parseError{};
    // The reply is escaped the same way before parsing, so a text that begins with U+FEFF keeps it
    // through QJsonDocument.
    const QJsonDocument doc = QJsonDocument::fromJson(JsonTextBoms::escaped(body), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return DecodingFailure{
            QStringLiteral("The sync reply is not valid JSON: %1.").arg(parseError.errorString())};
    if (!doc.isObject())
        return DecodingFailure{QStringLiteral("The sync reply is not a JSON object.")};
    const QJsonObject object = doc.object();

    SyncResponse response;
    auto cursorValue = requiredMember(object, QStringLiteral("nextCursor"));
    if (!cursorValue)
        return std::move(cursorValue).error();
    // The cursor must decode as a 64-bit integer; a failure reads "nextCursor: " followed by the
    // decoder's text.
    auto cursor = decodeInt64(*cursorValue);
    if (!cursor)
        return at(QStringLiteral("nextCursor"), cursor.error());
    response.nextCursor = *cursor;

    auto acceptedValue = requiredMember(object, QStringLiteral("accepted"));
    if (!acceptedValue)
        return std::move(acceptedValue).error();
    if (!acceptedValue->isArray())
        return DecodingFailure{QStringLiteral("accepted: expected an array.")};
    const QJsonArray accepted = acceptedValue->toArray();
    // One bad element fails the whole reply, its text prefixed with its index, as in "accepted[2]:
    // ...".
    for (qsizetype i = 0; i < accepted.size(); ++i) {
        auto id = decodeUuid(accepted.at(i));
        if (!id)
            return at(QStringLiteral("accepted[%1]").arg(i), id.error());
        response.accepted.append(*id);
    }

    auto changesValue = requiredMember(object, QStringLiteral("changes"));
    if (!changesValue)
        return std::move(changesValue).error();
    // Changes use the same date coding as encode, so a date with fractional seconds fails the
    // reply.
    auto changes = decodeChanges(*changesValue, kDates);
    if (!changes)
        return at(QStringLiteral("changes"), changes.error());
    response.changes = std::move(changes).value();
    return response;
}

} // namespace SyncEndpointCoding
