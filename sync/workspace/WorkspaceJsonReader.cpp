#include "sync/workspace/WorkspaceJsonReader.h"

#include "core/HexDigits.h"
#include "sync/workspace/JsonPullReader.h"
#include "sync/workspace/RecordFields.h"
#include "sync/workspace/SecondsSince2001.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace WorkspaceJsonReader {

namespace {

// An object's JSON holds three UUIDs and its other required members: never fewer bytes than this.
constexpr qsizetype kSmallestObjectBytes = 180;
constexpr qsizetype kMostObjectsReserved = 1'000'000;

// The index of `key` among `names` (or fields), or -1 for a key the record does not know (passed over).
template <std::size_t N> int fieldOf(QByteArrayView key, const std::array<QByteArrayView, N>& names) {
    for (std::size_t i = 0; i < N; ++i)
        if (key == names[i])
            return int(i);
    return -1;
}
template <typename Record, std::size_t N>
int fieldOf(QByteArrayView key, const std::array<Field<Record>, N>& fields) {
    for (std::size_t i = 0; i < N; ++i)
        if (key == QByteArrayView(fields[i].key.data(), qsizetype(fields[i].key.size())))
            return int(i);
    return -1;
}

// How often `needle` occurs in `text`, not overlapping.
qsizetype occurrences(QByteArrayView text, QByteArrayView needle) {
#if defined(Q_OS_UNIX)
    // The C library's search is several times quicker than QByteArrayView::count() here.
    qsizetype found = 0;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (const void* hit = memmem(at, size_t(end - at), needle.data(), size_t(needle.size()))) {
        ++found;
        at = static_cast<const char*>(hit) + needle.size();
    }
    return found;
#else
    return text.count(needle);
#endif
}

// Upper- or lower-case hex digits in the 8-4-4-4-12 form, as WorkspaceJson reads a UUID.
bool uuidFromText(QByteArrayView t, QUuid& out) {
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
        return false;
    // Each digit's value from a table: every object read holds three or more UUIDs.
    static constexpr std::array<qint8, 256> kDigits = [] {
        std::array<qint8, 256> digits{};
        for (int c = 0; c < 256; ++c)
            digits[c] = qint8(hex::digitValue(char32_t(c)));
        return digits;
    }();
    std::array<char, 16> bytes{};
    qsizetype at = 0;
    for (char& byte : bytes) {
        if (at == 8 || at == 13 || at == 18 || at == 23)
            ++at;
        const int high = kDigits[static_cast<unsigned char>(t[at])];
        const int low = kDigits[static_cast<unsigned char>(t[at + 1])];
        if ((high | low) < 0)
            return false;
        byte = char(high << 4 | low);
        at += 2;
    }
    out = QUuid::fromRfc4122(QByteArrayView(bytes.data(), bytes.size()));
    return true;
}

// The values of the standard Base64 alphabet's characters; -1 for every other byte.
constexpr std::array<qint8, 256> kBase64Values = [] {
    std::array<qint8, 256> values{};
    values.fill(-1);
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = qint8(i);
    return values;
}();

// Base64 as a writer gives it (whole groups of four, "=" or "==" only at the end, no bit set that
// the padding drops) decoded; nothing for any other text, which QByteArray's general decoding
// decides. Several times quicker than it: encoded ink is megabytes of a large store's text.
std::optional<QByteArray> fromWrittenBase64(QByteArrayView text) {
    if (text.isEmpty() || text.size() % 4 != 0)
        return std::nullopt;
    const qsizetype padding = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    QByteArray out(text.size() / 4 * 3 - padding, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    const qsizetype wholeGroups = text.size() / 4 - (padding > 0 ? 1 : 0);
    for (qsizetype g = 0; g < wholeGroups; ++g, in += 4, to += 3) {
        const int a = kBase64Values[in[0]], b = kBase64Values[in[1]], c = kBase64Values[in[2]],
                  d = kBase64Values[in[3]];
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        to[0] = static_cast<unsigned char>(bits >> 16);
        to[1] = static_cast<unsigned char>(bits >> 8);
        to[2] = static_cast<unsigned char>(bits);
    }
    if (padding > 0) {
        const int a = kBase64Values[in[0]], b = kBase64Values[in[1]];
        const int c = padding == 1 ? kBase64Values[in[2]] : 0;
        if ((a | b | c) < 0 || (padding == 2 ? (b & 0x0f) : (c & 0x03)) != 0)
            return std::nullopt;
        to[0] = static_cast<unsigned char>(a << 2 | b >> 4);
        if (padding == 1)
            to[1] = static_cast<unsigned char>((b & 0x0f) << 4 | c >> 2);
    }
    return out;
}

// Reads the records of the workspace over one pull reader. Every function gives false once the
// reading failed or a value is not what its field needs; the reader is then failed too.
class Records {
public:
    explicit Records(JsonPullReader& reader) : r(reader) {}

    bool value(QUuid& out) {
        JsonPullReader::String s;
        if (!r.readString(s))
            return false;
        return (!s.escaped && uuidFromText(s.raw, out)) || r.fail();
    }

    bool value(double& out) {
        JsonPullReader::Number n;
        if (!r.readNumber(n))
            return false;
        const auto value = n.toDouble();
        if (!value)
            return r.fail();
        out = *value;
        return true;
    }

    bool value(qint64& out) {
        JsonPullReader::Number n;
        if (!r.readNumber(n))
            return false;
        const auto value = n.toInt64();
        if (!value)
            return r.fail();
        out = *value;
        return true;
    }

    bool value(QDateTime& out) {
        double seconds = 0;
        if (!value(seconds))
            return false;
        const std::optional<QDateTime> time = SecondsSince2001::toTime(seconds);
        if (!time)
            return r.fail();
        out = *time;
        return true;
    }

    bool value(QString& out) {
        JsonPullReader::String s;
        if (!r.readString(s))
            return false;
        out = s.toString();
        return true;
    }

    // A text that many records repeat word for word (a highlight's colour): equal to the one
    // before, it shares that one's memory instead of allocating its own.
    bool repeatedText(QString& out) {
        JsonPullReader::String s;
        if (!r.readString(s))
            return false;
        if (!m_lastRepeated || s.escaped != m_lastRepeated->escaped || s.raw != m_lastRepeated->raw) {
            m_lastRepeated = s;
            m_lastRepeatedText = s.toString();
        }
        out = m_lastRepeatedText;
        return true;
    }

    bool value(QByteArray& out) {
        JsonPullReader::String s;
        if (!r.readString(s))
            return false;
        const auto ascii = s.ascii();
        if (!ascii)
            return r.fail();
        if (auto decoded = fromWrittenBase64(*ascii)) {
            out = std::move(*decoded);
            return true;
        }
        // Over the text in place: the decoding gets memory of its own size, and nothing is copied.
        const QByteArray text = QByteArray::fromRawData(ascii->data(), ascii->size());
        auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding |
                                                                QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return r.fail();
        out = std::move(decoded.decoded);
        return true;
    }

    template <typename E> bool enumeration(E& out, std::optional<E> (*parse)(QStringView)) {
        JsonPullReader::String s;
        if (!r.readString(s))
            return false;
        const auto ascii = s.ascii();
        std::array<char16_t, 32> units{};
        if (!ascii || ascii->size() > qsizetype(units.size()))
            return r.fail();
        for (qsizetype i = 0; i < ascii->size(); ++i)
            units[size_t(i)] = char16_t((*ascii)[i]);
        const auto value = parse(QStringView(units.data(), ascii->size()));
        if (!value)
            return r.fail();
        out = *value;
        return true;
    }

    template <typename T, typename Read> bool list(QList<T>& out, Read read) {
        if (!r.beginArray())
            return false;
        while (r.nextElement()) {
            T item{};
            if (!read(item))
                return false;
            out.append(std::move(item));
        }
        return !r.failed();
    }

    // The elements of an array, each read into a fresh value and handed to `take`.
    template <typename T, typename Read, typename Take> bool each(Read read, Take take) {
        if (!r.beginArray())
            return false;
        while (r.nextElement()) {
            T item{};
            if (!read(item))
                return false;
            take(std::move(item));
        }
        return !r.failed();
    }

    // A list of numbers, gathered first so that the list is allocated once at its size.
    bool numbers(QList<double>& out) {
        if (!r.beginArray())
            return false;
        QVarLengthArray<double, 16> gathered;
        while (r.nextElement()) {
            double n = 0;
            if (!value(n))
                return false;
            gathered.append(n);
        }
        if (r.failed())
            return false;
        out = QList<double>(gathered.begin(), gathered.end());
        return true;
    }

    // Reads the members of one object: `member(field, key)` reads the value of a known field. A
    // field given twice declines; every field in `required` must come.
    template <typename Name, std::size_t N, typename Member>
    bool members(const std::array<Name, N>& names, quint32 required, Member member) {
        static_assert(N <= 32);
        if (!r.beginObject())
            return false;
        quint32 seen = 0;
        QByteArrayView key;
        while (r.nextMember(key)) {
            const int field = fieldOf(key, names);
            if (field < 0) {
                if (!r.skipValue())
                    return false;
                continue;
            }
            const quint32 bit = quint32(1) << field;
            if (seen & bit)
                return r.fail();
            seen |= bit;
            if (!member(field))
                return r.fail();
        }
        if (r.failed())
            return false;
        return (seen & required) == required || r.fail();
    }

    // A record's members as its table lists them (RecordFields.h).
    template <typename Record> bool record(Record& out) {
        const auto& fields = fieldsOf(out);
        return members(fields.list, fields.required, [&](int i) {
            const Field<Record>& field = fields.list[size_t(i)];
            return std::visit([&](auto at) { return member(field, out, out.*at); }, field.member);
        });
    }

    // One field's value, read as its type is. An optional field that is there must hold its value,
    // but for null where the table says that null is absent.
    template <typename Record, typename T> bool member(const Field<Record>&, Record&, T& out) {
        return value(out);
    }

    template <typename Record, typename T>
    bool member(const Field<Record>& field, Record& record, std::optional<T>& out) {
        if (field.presence == Presence::Optional && r.takeNull()) {
            out.reset();
            return true;
        }
        if constexpr (std::is_same_v<T, QString>)
            if (field.repeats)
                return repeatedText(out.emplace());
        // A pending upsert written as the very text of the object held under its entity.
        if constexpr (std::is_same_v<Record, Change> && std::is_same_v<T, WorkspaceObject>)
            if (takeHeldObject(record))
                return true;
        return value(out.emplace());
    }

    template <typename Record>
    requires requires(Record& r) { fieldsOf(r); }
    bool value(Record& out) { return record(out); }

    template <typename E>
    requires std::is_enum_v<E>
    bool value(E& out) { return enumeration(out, enumCoding(out).parse); }

    bool value(QList<WorkspaceAnchor>& out) {
        return list(out, [&](WorkspaceAnchor& a) { return record(a); });
    }

    bool value(QList<QList<double>>& out) {
        return list(out, [&](QList<double>& quad) { return numbers(quad); });
    }

    bool tombstones(QHash<QUuid, QDateTime>& out) {
        if (!r.beginObject())
            return false;
        QByteArrayView key;
        while (r.nextMember(key)) {
            QUuid id;
            QDateTime at;
            // Two keys for one UUID (a duplicate, or the same in another case) decline: which one
            // wins is the general reader's to say.
            if (!uuidFromText(key, id) || out.contains(id) || !value(at))
                return r.fail();
            out.insert(id, at);
        }
        return !r.failed();
    }

    // The snapshot's members into `out` (SnapshotInto or ContentInto below).
    template <typename Into> bool snapshot(Into& out, qsizetype textBytes) {
        static constexpr std::array<QByteArrayView, 5> kNames{"objects", "links", "tombstones", "outbox",
                                                              "cursor"};
        return members(kNames, 0b11111, [&](int field) {
            switch (field) {
            case 0:
                out.expectObjects(std::min(textBytes / kSmallestObjectBytes, kMostObjectsReserved));
                return each<WorkspaceObject>(
                    [&](WorkspaceObject& o) {
                        const char* start = r.rest().data();
                        if (!record(o))
                            return false;
                        if (m_held)
                            m_objectTexts.append({o.id, textFrom(start)});
                        return true;
                    },
                    [&](WorkspaceObject&& o) { out.add(std::move(o)); });
            case 1:
                return each<WorkspaceLink>([&](WorkspaceLink& l) { return record(l); },
                                           [&](WorkspaceLink&& l) { out.add(std::move(l)); });
            case 2:
                return tombstones(out.tombstones());
            case 3: {
                // Each change names its entity once, and nothing else in a written file has that
                // key: a count for the room to make, not a reading.
                const qsizetype changes = occurrences(r.rest(), "\"entityId\":");
                out.expectChanges(std::min(changes, kMostObjectsReserved));
                if (m_held && changes > 0)
                    indexObjectTexts();
                return each<Change>([&](Change& c) { return record(c); },
                                    [&](Change&& c) { out.add(std::move(c)); });
            }
            default:
                return value(out.cursor);
            }
        });
    }

    bool entity(EntityRecord& out) {
        const bool read = record(out);
        if (!read)
            return false;
        return ((!out.object || out.object->id == out.id) && (!out.link || out.link->id == out.id)) ||
               r.fail();
    }

    // An outbox record; `namesUpsert` when its change is the text "upsert" (the upsert of the value
    // the same record gives the entity).
    bool outboxRecord(OutboxRecord& out, bool& namesUpsert) {
        static constexpr std::array<QByteArrayView, 2> kNames{"entityId", "change"};
        namesUpsert = false;
        const bool read = members(kNames, 0b01, [&](int field) {
            if (field == 0)
                return value(out.entityId);
            if (r.peek() == JsonPullReader::Kind::String) {
                JsonPullReader::String s;
                if (!r.readString(s) || s.escaped || s.raw != "upsert")
                    return r.fail();
                namesUpsert = true;
                return true;
            }
            return record(out.change.emplace());
        });
        if (!read)
            return false;
        return !out.change || out.change->entityId == out.entityId || r.fail();
    }

    bool delta(SnapshotDelta& out) {
        static constexpr std::array<QByteArrayView, 3> kNames{"entities", "outbox", "cursor"};
        QList<bool> namesUpsert;
        const bool read = members(kNames, 0b011, [&](int field) {
            switch (field) {
            case 0:
                return list(out.entities, [&](EntityRecord& e) { return entity(e); });
            case 1:
                return list(out.outbox, [&](OutboxRecord& o) {
                    bool names = false;
                    if (!outboxRecord(o, names))
                        return false;
                    namesUpsert.append(names);
                    return true;
                });
            default:
                return value(out.cursor.emplace());
            }
        });
        if (!read)
            return false;
        QHash<QUuid, qsizetype> entityAt;
        entityAt.reserve(out.entities.size());
        for (qsizetype i = 0; i < out.entities.size(); ++i)
            entityAt.insert(out.entities[i].id, i);
        for (qsizetype i = 0; i < out.outbox.size(); ++i) {
            if (!namesUpsert[i])
                continue;
            const auto at = entityAt.constFind(out.outbox[i].entityId);
            if (at == entityAt.constEnd())
                return r.fail();
            const EntityRecord& entity = out.entities[*at];
            if (entity.object)
                out.outbox[i].change = Change::upsertOf(*entity.object);
            else if (entity.link)
                out.outbox[i].change = Change::upsertOf(*entity.link);
            else
                return r.fail();
        }
        return true;
    }

    // A reading into a store's content (`held`, the objects read so far by id) notes the text each
    // object was read from: a pending upsert written as the very text of the object held under its
    // entity then takes that object instead of reading the text again. Equal text reads as an equal
    // object, and a folded store's outbox repeats the text of every object edited since the push.
    void shareHeldObjects(const QHash<QUuid, WorkspaceObject>& held) { m_held = &held; }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The text from `start` (white space before it left out) to where the reader is.
    QByteArrayView textFrom(const char* start) const {
        const char* end = r.rest().data();
        while (start < end && isSpace(*start))
            ++start;
        return QByteArrayView(start, end);
    }

    // Indexed once an outbox is found to hold changes: a store with none never needs it. An id
    // read twice keeps its last text, as the content keeps its last object.
    void indexObjectTexts() {
        m_textOf.reserve(m_objectTexts.size());
        for (const auto& [id, text] : m_objectTexts)
            m_textOf.insert(id, text);
        m_objectTexts = {};
    }

    bool takeHeldObject(Change& out) {
        if (!m_held || m_textOf.isEmpty() || out.entityId.isNull())
            return false;
        const auto text = m_textOf.constFind(out.entityId);
        const auto held = m_held->constFind(out.entityId);
        if (text == m_textOf.constEnd() || held == m_held->constEnd())
            return false;
        const QByteArrayView rest = r.rest();
        qsizetype space = 0;
        while (space < rest.size() && isSpace(rest[space]))
            ++space;
        if (!rest.sliced(space).startsWith(*text))
            return false;
        out.object = *held;
        r.passOver(space + text->size());
        return true;
    }

    JsonPullReader& r;
    const QHash<QUuid, WorkspaceObject>* m_held = nullptr;
    QList<std::pair<QUuid, QByteArrayView>> m_objectTexts;
    QHash<QUuid, QByteArrayView> m_textOf;
    std::optional<JsonPullReader::String> m_lastRepeated;
    QString m_lastRepeatedText;
};

// The snapshot as the file lists it.
struct SnapshotInto {
    WorkspaceSnapshot& s;
    qint64& cursor = s.cursor;

    // Room for as many objects as the text could hold: growing the list step by step would move
    // every object several times into memory touched for the first time. What is never filled is
    // never touched.
    void expectObjects(qsizetype most) { s.objects.reserve(most); }
    void add(WorkspaceObject&& o) { s.objects.append(std::move(o)); }
    void add(WorkspaceLink&& l) { s.links.append(std::move(l)); }
    void expectChanges(qsizetype most) { s.outbox.reserve(most); }
    void add(Change&& change) { s.outbox.append(std::move(change)); }
    QHash<QUuid, QDateTime>& tombstones() { return s.tombstones; }
};

// The snapshot as a store holds it, built as it is read (WorkspaceContent::from's rules: an id
// listed twice keeps its last object or link). No list of every object is made on the way: at
// tens of thousands of objects, that list is megabytes of memory touched for the first time.
struct ContentInto {
    WorkspaceContent& c;
    qint64& cursor = c.cursor;

    // The maps grow as they fill: an estimate too high would make every bucket's storage larger.
    void expectObjects(qsizetype) {}
    void add(WorkspaceObject&& o) {
        const QUuid id = o.id;
        c.state.objects.emplace(id, std::move(o));
    }
    void add(WorkspaceLink&& l) {
        const QUuid id = l.id;
        c.state.links.emplace(id, std::move(l));
    }
    void expectChanges(qsizetype most) { c.outbox.reserve(most); }
    // A pending upsert mostly carries the very object the state holds (a local edit not yet
    // pushed): it then shares that object's memory, and the copy just read is freed for the next.
    // Equal objects are written alike (either zero is written 0), so nothing saved changes.
    void add(Change&& change) {
        if (change.object) {
            const auto held = c.state.objects.constFind(change.object->id);
            if (held != c.state.objects.constEnd() && *held == *change.object)
                change.object = *held;
        }
        c.outbox.put(std::move(change));
    }
    QHash<QUuid, QDateTime>& tombstones() { return c.state.tombstones; }
};

template <typename T, typename Read> std::optional<T> readWhole(QByteArrayView json, Read read) {
    JsonPullReader reader(json);
    T value{};
    if (!read(Records(reader), value) || !reader.finish())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<WorkspaceSnapshot> snapshot(QByteArrayView json) {
    return readWhole<WorkspaceSnapshot>(json, [&json](Records records, WorkspaceSnapshot& s) {
        SnapshotInto into{s};
        return records.snapshot(into, json.size());
    });
}

std::optional<WorkspaceContent> content(QByteArrayView json) {
    return readWhole<WorkspaceContent>(json, [&json](Records records, WorkspaceContent& c) {
        ContentInto into{c};
        records.shareHeldObjects(c.state.objects);
        return records.snapshot(into, json.size());
    });
}

std::optional<SnapshotDelta> delta(QByteArrayView json) {
    return readWhole<SnapshotDelta>(json, [](Records records, SnapshotDelta& d) { return records.delta(d); });
}

} // namespace WorkspaceJsonReader
