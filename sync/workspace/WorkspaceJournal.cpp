#include "WorkspaceJournal.h"

#include "JournalJsonWriter.h"
#include "WorkspaceJson.h"
#include "WorkspaceJsonReader.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>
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

// A JSON array of the records, as pieces to be joined. A pull or an import hands one save tens of
// thousands of records: long lists are written in slices on several pool threads. False when a
// number was not finite.
template <typename T, typename WriteOne>
bool writeList(QList<QByteArray>& pieces, const QList<T>& records, const WriteOne& writeOne) {
    constexpr qsizetype kSlice = 512;
    struct Slice {
        qsizetype start = 0;
        qsizetype end = 0;
        QByteArray json{};
        bool finite = true;
    };
    QList<Slice> slices;
    for (qsizetype start = 0; start < records.size(); start += kSlice)
        slices.append(Slice{start, std::min(records.size(), start + kSlice)});
    const auto write = [&records, &writeOne](Slice& slice) {
        qsizetype hint = 0;
        for (qsizetype i = slice.start; i < slice.end; ++i)
            hint += JournalJsonWriter::sizeHint(records[i]) + 1;
        slice.json.reserve(hint);
        JournalJsonWriter writer(slice.json);
        for (qsizetype i = slice.start; i < slice.end; ++i) {
            if (i > slice.start)
                slice.json += ',';
            writeOne(writer, records[i]);
        }
        slice.finite = writer.wroteOnlyFiniteNumbers();
    };
    if (slices.size() > 1)
        QtConcurrent::blockingMap(slices, write);
    else
        for (Slice& slice : slices)
            write(slice);
    pieces.append(QByteArrayLiteral("["));
    bool finite = true;
    for (qsizetype i = 0; i < slices.size(); ++i) {
        if (i > 0)
            pieces.append(QByteArrayLiteral(","));
        pieces.append(std::move(slices[i].json));
        finite = finite && slices[i].finite;
    }
    pieces.append(QByteArrayLiteral("]"));
    return finite;
}

template <typename T>
std::optional<T> optionalMember(const QJsonObject& o, const char* key, bool& ok,
                                Result<T, DecodingFailure> (*decode)(const QJsonValue&, DateCoding)) {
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

} // namespace

std::optional<SnapshotDelta> decodeRecordJson(const QByteArray& json) {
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
    QHash<QUuid, qsizetype> entityAt;
    for (qsizetype i = 0; i < delta.entities.size(); ++i)
        entityAt.insert(delta.entities[i].id, i);
    for (const QJsonValue& value : outbox.toArray()) {
        const QJsonObject r = value.toObject();
        auto id = decodeUuid(r.value(QLatin1String("entityId")));
        if (!value.isObject() || !id)
            return std::nullopt;
        OutboxRecord record{.entityId = *id};
        if (r.value(QLatin1String("change")) == QLatin1String("upsert")) {
            // The upsert of the value this record gives the entity.
            const auto at = entityAt.constFind(*id);
            if (at == entityAt.constEnd())
                return std::nullopt;
            const EntityRecord& entity = delta.entities[*at];
            if (entity.object)
                record.change = Change::upsertOf(*entity.object);
            else if (entity.link)
                record.change = Change::upsertOf(*entity.link);
            else
                return std::nullopt;
        } else {
            record.change = optionalMember(r, "change", ok, &decodeChange);
        }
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

namespace {

// The JSON of a record line (without its line feed) whose checksum holds, or nothing.
std::optional<QByteArrayView> checkedJson(QByteArrayView line) {
    if (line.size() < kCrcDigits + 1 || line[kCrcDigits] != ' ')
        return std::nullopt;
    bool ok = false;
    const quint32 stated = line.first(kCrcDigits).toUInt(&ok, 16);
    const QByteArrayView json = line.sliced(kCrcDigits + 1);
    if (!ok || crcOf(json.data(), json.size()) != stated)
        return std::nullopt;
    return json;
}

std::optional<SnapshotDelta> recordOf(QByteArrayView line) {
    auto json = checkedJson(line);
    if (!json)
        return std::nullopt;
    if (auto read = WorkspaceJsonReader::delta(*json))
        return read;
    // A record the direct reader declines is decided by QJsonDocument, which takes a few more forms.
    return decodeRecordJson(json->toByteArray());
}

} // namespace

Result<QList<QByteArray>, PersistenceFailure> encodeRecordPieces(const SnapshotDelta& delta) {
    // The first piece is the checksum, known once the rest is written.
    QList<QByteArray> pieces{QByteArray(), QByteArrayLiteral("{\"entities\":")};
    QHash<QUuid, const EntityRecord*> entities;
    entities.reserve(delta.entities.size());
    for (const EntityRecord& e : delta.entities)
        entities.insert(e.id, &e);
    bool finite =
        writeList(pieces, delta.entities, [](JournalJsonWriter& w, const EntityRecord& e) { w.write(e); });
    pieces.append(QByteArrayLiteral(",\"outbox\":"));
    finite = writeList(pieces, delta.outbox,
                       [&entities](JournalJsonWriter& w, const OutboxRecord& r) {
                           w.write(r, entities.value(r.entityId, nullptr));
                       }) &&
             finite;
    if (delta.cursor)
        pieces.append(",\"cursor\":" + QByteArray::number(*delta.cursor));
    pieces.append(QByteArrayLiteral("}"));
    if (!finite)
        return PersistenceFailure{QStringLiteral("cannot encode a non-finite number or an invalid date")};
    uLong crc = crc32(0L, nullptr, 0);
    for (qsizetype i = 1; i < pieces.size(); ++i)
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(pieces[i].constData()), size_t(pieces[i].size()));
    pieces[0] = QByteArray::number(quint32(crc), 16).rightJustified(kCrcDigits, '0') + ' ';
    pieces.append(QByteArrayLiteral("\n"));
    return pieces;
}

Result<QByteArray, PersistenceFailure> encodeRecord(const SnapshotDelta& delta) {
    auto pieces = encodeRecordPieces(delta);
    if (!pieces)
        return pieces.error();
    return pieces->join();
}

Reading read(const QByteArray& bytes) {
    Reading reading;
    reading.end =
        read(bytes, [&reading](SnapshotDelta&& delta) { reading.records.append(std::move(delta)); });
    return reading;
}

Reading::End read(const QByteArray& bytes, const std::function<void(SnapshotDelta&&)>& take) {
    const QByteArrayView header(kHeader);
    if (!bytes.startsWith(header)) {
        // A file cut short while its header was written holds nothing yet.
        if (bytes.isEmpty())
            return Reading::End::Clean;
        return header.startsWith(bytes) ? Reading::End::TornTail : Reading::End::Damaged;
    }
    for (qsizetype start = header.size(); start < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            // The last write, cut short. A whole record whose line feed is missing or damaged is
            // still that record: it applies.
            const QByteArrayView tail = QByteArrayView(bytes).sliced(start);
            auto delta = recordOf(tail);
            if (!delta && tail.size() > 1)
                delta = recordOf(tail.chopped(1));
            if (!delta)
                return Reading::End::TornTail;
            take(std::move(*delta));
            return Reading::End::Clean;
        }
        // A write cut short never ends in a line feed: a whole line that fails is damage.
        auto delta = recordOf(QByteArrayView(bytes).sliced(start, end - start));
        if (!delta)
            return Reading::End::Damaged;
        take(std::move(*delta));
        start = end + 1;
    }
    return Reading::End::Clean;
}

} // namespace WorkspaceJournal
