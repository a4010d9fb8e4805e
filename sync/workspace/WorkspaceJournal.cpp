#include "sync/workspace/WorkspaceJournal.h"

#include "sync/workspace/JsonTextBoms.h"
#include "sync/workspace/WorkspaceJson.h"
#include "sync/workspace/WorkspaceJsonReader.h"
#include "sync/workspace/WorkspaceJsonWriter.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>
#include <future>
#include <system_error>
#include <vector>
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
            hint += WorkspaceJsonWriter::sizeHint(records[i]) + 1;
        slice.json.reserve(hint);
        WorkspaceJsonWriter writer(slice.json, WorkspaceJsonWriter::Form::JournalLine);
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

} // namespace

std::optional<SnapshotDelta> decodeRecordJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(JsonTextBoms::escaped(json), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue entities = root.value(QLatin1String("entities"));
    const QJsonValue outbox = root.value(QLatin1String("outbox"));
    if (!entities.isArray() || !outbox.isArray())
        return std::nullopt;
    SnapshotDelta delta;
    for (const QJsonValue& value : entities.toArray()) {
        auto record = decodeEntityRecord(value);
        if (!record || (record->object && record->object->id != record->id) ||
            (record->link && record->link->id != record->id))
            return std::nullopt;
        delta.entities.append(std::move(record).value());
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
        } else if (const QJsonValue change = r.value(QLatin1String("change")); !change.isUndefined()) {
            auto decoded = decodeChange(change, kDates);
            if (!decoded)
                return std::nullopt;
            record.change = std::move(decoded).value();
        }
        if (record.change && record.change->entityId != *id)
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
        writeList(pieces, delta.entities, [](WorkspaceJsonWriter& w, const EntityRecord& e) { w.write(e); });
    pieces.append(QByteArrayLiteral(",\"outbox\":"));
    finite = writeList(pieces, delta.outbox,
                       [&entities](WorkspaceJsonWriter& w, const OutboxRecord& r) {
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
    pieces[0] = checksumField(quint32(crc));
    pieces.append(QByteArrayLiteral("\n"));
    return pieces;
}

namespace {

// One run of a streamed record's JSON: a literal, or a slice of one list encoded into a buffer.
struct Run {
    QByteArray literal{};
    std::function<bool(QByteArray&)> encode{}; // appends the slice; false when a number was not finite
    qsizetype hint = 0;
    QByteArray* json = nullptr; // the buffer it was encoded into
    quint32 crc = 0;
    bool finite = true;
};

// A JSON array of the records as runs: slices of about kStreamedSlice bytes, each but the first
// starting with the comma that parts it from the one before.
template <typename T, typename WriteOne>
void addList(std::vector<Run>& runs, const QList<T>& records, const WriteOne& writeOne) {
    constexpr qsizetype kStreamedSlice = qsizetype(1) << 20;
    runs.push_back(Run{.literal = QByteArrayLiteral("[")});
    qsizetype start = 0;
    qsizetype hint = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        hint += WorkspaceJsonWriter::sizeHint(records[i]) + 1;
        if (hint < kStreamedSlice && i + 1 < records.size())
            continue;
        const qsizetype end = i + 1;
        runs.push_back(Run{.encode =
                               [&records, &writeOne, start, end](QByteArray& json) {
                                   WorkspaceJsonWriter writer(json, WorkspaceJsonWriter::Form::JournalLine);
                                   for (qsizetype r = start; r < end; ++r) {
                                       if (r > 0)
                                           json += ',';
                                       writeOne(writer, records[r]);
                                   }
                                   return writer.wroteOnlyFiniteNumbers();
                               },
                           .hint = hint});
        start = end;
        hint = 0;
    }
    runs.push_back(Run{.literal = QByteArrayLiteral("]")});
}

quint32 crcOfJson(const QByteArray& json) {
    return crcOf(json.constData(), json.size());
}

} // namespace

qsizetype sizeHint(const SnapshotDelta& delta) {
    qsizetype hint = 64;
    for (const EntityRecord& e : delta.entities)
        hint += WorkspaceJsonWriter::sizeHint(e) + 1;
    for (const OutboxRecord& r : delta.outbox)
        hint += WorkspaceJsonWriter::sizeHint(r) + 1;
    return hint;
}

QByteArray checksumField(quint32 crc) {
    return QByteArray::number(crc, 16).rightJustified(kCrcDigits, '0') + ' ';
}

Result<quint32, PersistenceFailure> streamRecordJson(const SnapshotDelta& delta,
                                                     const std::function<bool(QByteArrayView)>& out) {
    QHash<QUuid, const EntityRecord*> entities;
    entities.reserve(delta.entities.size());
    for (const EntityRecord& e : delta.entities)
        entities.insert(e.id, &e);
    const auto writeEntity = [](WorkspaceJsonWriter& w, const EntityRecord& e) {
        w.write(e);
    };
    const auto writeOutbox = [&entities](WorkspaceJsonWriter& w, const OutboxRecord& r) {
        w.write(r, entities.value(r.entityId, nullptr));
    };
    std::vector<Run> runs;
    runs.push_back(Run{.literal = QByteArrayLiteral("{\"entities\":")});
    addList(runs, delta.entities, writeEntity);
    runs.push_back(Run{.literal = QByteArrayLiteral(",\"outbox\":")});
    addList(runs, delta.outbox, writeOutbox);
    runs.push_back(Run{
        .literal = (delta.cursor ? ",\"cursor\":" + QByteArray::number(*delta.cursor) : QByteArray()) + '}'});

    // Rounds of one slice per pool thread, encoded into one of two sets of buffers while the round
    // before goes out from the other: the memory touched is that of two rounds, however long the
    // record.
    const qsizetype perRound = std::max(2, QThreadPool::globalInstance()->maxThreadCount());
    std::vector<QByteArray> buffers(size_t(2 * perRound));
    uLong crc = crc32(0L, nullptr, 0);
    const auto writeRuns = [&runs, &crc, &out](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            const Run& run = runs[i];
            const QByteArrayView bytes = run.encode ? QByteArrayView(*run.json) : QByteArrayView(run.literal);
            crc = run.encode
                      ? crc32_combine(crc, run.crc, z_off_t(bytes.size()))
                      : crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), size_t(bytes.size()));
            if (!out(bytes))
                return false;
        }
        return true;
    };
    std::future<bool> writing;
    bool finite = true;
    bool taken = true;
    size_t round = 0;
    for (size_t first = 0; first < runs.size() && finite; ++round) {
        std::vector<Run*> slices;
        size_t last = first;
        for (; last < runs.size() && (!runs[last].encode || qsizetype(slices.size()) < perRound); ++last) {
            if (!runs[last].encode)
                continue;
            runs[last].json = &buffers[size_t(round % 2) * size_t(perRound) + slices.size()];
            slices.push_back(&runs[last]);
        }
        QtConcurrent::blockingMap(slices, [](Run* run) {
            // A buffer used again keeps its memory: only the first round touches new pages.
            run->json->resize(0);
            run->json->reserve(run->hint);
            run->finite = run->encode(*run->json);
            run->crc = crcOfJson(*run->json);
        });
        for (const Run* run : slices)
            finite = finite && run->finite;
        if (writing.valid() && !(taken = writing.get()))
            break;
        if (!finite)
            break;
        try {
            writing = std::async(std::launch::async, writeRuns, first, last);
        } catch (const std::system_error&) {
            // No thread to be had: this round goes out before the next is encoded.
            writing = std::async(std::launch::deferred, writeRuns, first, last);
        }
        first = last;
    }
    if (writing.valid())
        taken = writing.get() && taken;
    if (!finite)
        return PersistenceFailure{QStringLiteral("cannot encode a non-finite number or an invalid date")};
    if (!taken)
        return PersistenceFailure{QStringLiteral("the record could not be written")};
    return quint32(crc);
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
