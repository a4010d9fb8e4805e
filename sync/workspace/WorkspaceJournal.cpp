#include "WorkspaceJournal.h"

#include "WorkspaceJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <zlib.h>

namespace WorkspaceJournal {

namespace {

constexpr DateCoding kDates = DateCoding::SecondsSince2001;
constexpr qsizetype kCrcDigits = 8;

quint32 crcOf(const char* data, qsizetype size) {
    uLong crc = crc32(0L, nullptr, 0);
    // zlib takes the length as a 32-bit unsigned: feed very long records in pieces.
    constexpr qsizetype kPiece = qsizetype(1) << 30;
    for (qsizetype done = 0; done < size; done += kPiece)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data + done), uInt(std::min(kPiece, size - done)));
    return quint32(crc);
}

QJsonObject toJson(const EntityRecord& e) {
    QJsonObject o{{"id", uuidText(e.id)}};
    if (e.object)
        o.insert(QStringLiteral("object"), ::toJson(*e.object, kDates));
    if (e.link)
        o.insert(QStringLiteral("link"), ::toJson(*e.link, kDates));
    if (e.tombstone)
        o.insert(QStringLiteral("tombstone"), ::toJson(*e.tombstone, kDates));
    return o;
}

QJsonObject toJson(const OutboxRecord& r) {
    QJsonObject o{{"entityId", uuidText(r.entityId)}};
    if (r.change)
        o.insert(QStringLiteral("change"), ::toJson(*r.change, kDates));
    return o;
}

template <typename T> std::optional<T> optionalMember(const QJsonObject& o, const char* key, bool& ok,
                                                      Result<T, DecodingFailure> (*decode)(const QJsonValue&,
                                                                                           DateCoding)) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return std::nullopt;
    auto decoded = decode(v, kDates);
    if (!decoded) {
        ok = false;
        return std::nullopt;
    }
    return std::move(decoded).value();
}

std::optional<SnapshotDelta> decodeDelta(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue entities = root.value(QLatin1String("entities"));
    const QJsonValue outbox = root.value(QLatin1String("outbox"));
    if (!entities.isArray() || !outbox.isArray())
        return std::nullopt;
    SnapshotDelta delta;
    bool ok = true;
    for (const QJsonValue& value : entities.toArray()) {
        const QJsonObject e = value.toObject();
        auto id = decodeUuid(e.value(QLatin1String("id")));
        if (!value.isObject() || !id)
            return std::nullopt;
        EntityRecord record{.id = *id,
                            .object = optionalMember(e, "object", ok, &decodeWorkspaceObject),
                            .link = optionalMember(e, "link", ok, &decodeWorkspaceLink),
                            .tombstone = optionalMember(e, "tombstone", ok, &decodeDate)};
        if (!ok || (record.object && record.object->id != *id) || (record.link && record.link->id != *id))
            return std::nullopt;
        delta.entities.append(std::move(record));
    }
    for (const QJsonValue& value : outbox.toArray()) {
        const QJsonObject r = value.toObject();
        auto id = decodeUuid(r.value(QLatin1String("entityId")));
        if (!value.isObject() || !id)
            return std::nullopt;
        OutboxRecord record{.entityId = *id, .change = optionalMember(r, "change", ok, &decodeChange)};
        if (!ok || (record.change && record.change->entityId != *id))
            return std::nullopt;
        delta.outbox.append(std::move(record));
    }
    if (const QJsonValue cursor = root.value(QLatin1String("cursor")); !cursor.isUndefined()) {
        auto decoded = decodeInt64(cursor);
        if (!decoded)
            return std::nullopt;
        delta.cursor = *decoded;
    }
    return delta;
}

// The JSON of a record line (without its line feed) whose checksum holds, or nothing.
std::optional<QByteArray> checkedJson(QByteArrayView line) {
    if (line.size() < kCrcDigits + 1 || line[kCrcDigits] != ' ')
        return std::nullopt;
    bool ok = false;
    const quint32 stated = line.first(kCrcDigits).toUInt(&ok, 16);
    const QByteArrayView json = line.sliced(kCrcDigits + 1);
    if (!ok || crcOf(json.data(), json.size()) != stated)
        return std::nullopt;
    return json.toByteArray();
}

// Whether a record line with a good checksum starts anywhere after `from`.
bool goodRecordAfter(const QByteArray& bytes, qsizetype from) {
    for (qsizetype start = from; start < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            return false;
        if (checkedJson(QByteArrayView(bytes).sliced(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

Result<QByteArray, PersistenceFailure> encodeRecord(const SnapshotDelta& delta) {
    QJsonArray entities, outbox;
    for (const EntityRecord& e : delta.entities)
        entities.append(toJson(e));
    for (const OutboxRecord& r : delta.outbox)
        outbox.append(toJson(r));
    QJsonObject root{{"entities", entities}, {"outbox", outbox}};
    if (delta.cursor)
        root.insert(QStringLiteral("cursor"), *delta.cursor);
    if (auto where = findNonFiniteNumber(root))
        return PersistenceFailure{QStringLiteral("cannot encode a non-finite number at %1").arg(*where)};
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    QByteArray line = QByteArray::number(crcOf(json.constData(), json.size()), 16).rightJustified(kCrcDigits, '0');
    line.reserve(kCrcDigits + 2 + json.size());
    line += ' ';
    line += json;
    line += '\n';
    return line;
}

Reading read(const QByteArray& bytes) {
    Reading reading;
    const QByteArrayView header(kHeader);
    if (!bytes.startsWith(header)) {
        // A file cut short while its header was written holds nothing yet.
        reading.end = header.startsWith(bytes) ? Reading::End::TornTail : Reading::End::Damaged;
        if (bytes.isEmpty())
            reading.end = Reading::End::Clean;
        return reading;
    }
    for (qsizetype start = header.size(); start < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', start);
        std::optional<SnapshotDelta> delta;
        if (end >= 0)
            if (auto json = checkedJson(QByteArrayView(bytes).sliced(start, end - start)))
                delta = decodeDelta(*json);
        if (!delta) {
            reading.end = end >= 0 && goodRecordAfter(bytes, end + 1) ? Reading::End::Damaged
                                                                       : Reading::End::TornTail;
            return reading;
        }
        reading.records.append(std::move(*delta));
        start = end + 1;
    }
    return reading;
}

} // namespace WorkspaceJournal
