/*
 * Converts workspace records, changes and snapshots between C++ values and Qt JSON values, in both
 * directions. Decoding starts at leaf readers that return a Result holding a Fail. Records are
 * read by walking each record's field table through ObjectReader, which keeps only the first
 * failure and adds each enclosing key to its path on the way out. The public decode functions turn
 * a Fail into a DecodingFailure only at the edge. Encoding walks the same field tables with
 * valueToJson overloads chosen by field type, and findNonFiniteNumber reuses Fail's path joining
 * to say where a NaN or infinity sits.
 */
#include "sync/workspace/WorkspaceJson.h"

#include "sync/workspace/RecordFields.h"
#include "sync/workspace/SecondsSince2001.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// A decoding failure while its path is still being built from the inside out.
struct Fail {
    // Built from the innermost value outward; left empty when the failing value is the very one
    // handed to the outermost reader.
    QString path;
    QString message;

    // Called on a temporary Fail, which it moves out. A list index joins without a dot. Example:
    // "" becomes "pageIndex", then "[0].pageIndex", then "anchors[0].pageIndex", because the last
    // step sees a leading '['.
    Fail within(const QString& step) && {
        if (path.isEmpty())
            path = step;
        else if (path.startsWith(u'['))
            path = step + path;
        else
            path = step + u'.' + path;
        return std::move(*this);
    }
    // With no path, the bare message is the description.
    DecodingFailure toPublic() const {
        return {path.isEmpty() ? message : path + QStringLiteral(": ") + message};
    }
};

template <typename T> using Decoded = Result<T, Fail>;

// Translates an internal result to the public failure type at the API boundary; a success passes
// through moved.
template <typename T> Result<T, DecodingFailure> toPublic(Decoded<T>&& r) {
    if (!r)
        return r.error().toPublic();
    return std::move(r).value();
}

// Describes the offending value for failure messages. Numbers use 17 significant digits so that a
// near-whole value such as 1.0000000000000002 shows its fraction instead of looking like 1.
QString kindOf(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("the number ") + QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::String:
        return QStringLiteral("the text \"") + v.toString() + u'"';
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// The path starts empty; each enclosing reader adds its key or index through within().
Fail wrongType(const char* expected, const QJsonValue& v) {
    return Fail{{}, QStringLiteral("expected %1, got %2").arg(QLatin1String(expected), kindOf(v))};
}

// ---- leaves ---------------------------------------------------------------------------------------

Decoded<double> readDouble(const QJsonValue& v) {
    if (!v.isDouble())
        return wrongType("a number", v);
    return v.toDouble();
}

Decoded<qint64> readInt64(const QJsonValue& v) {
    if (!v.isDouble())
        return wrongType("a whole number", v);
    // toInteger() gives its default unless the number is whole and fits: two different defaults
    // tell a real value from a refusal.
    const qint64 a = v.toInteger(0), b = v.toInteger(1);
    // Example: 7.0 gives 7 for both defaults and is accepted; 3.5 gives 0 and 1, so it is refused,
    // as is any number outside the qint64 range.
    if (a != b)
        return wrongType("a whole number within the 64-bit signed range", v);
    return a;
}

Decoded<QString> readString(const QJsonValue& v) {
    if (!v.isString())
        return wrongType("text", v);
    return v.toString();
}

// Accepts exactly 36 characters, hyphens at 8, 13, 18 and 23, and hex digits of either case
// elsewhere. Because it runs before QUuid::fromString, a braced or unhyphenated form is refused
// even though fromString would take it.
bool isCanonicalUuidText(QStringView t) {
    if (t.size() != 36)
        return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

Decoded<QUuid> readUuid(const QJsonValue& v) {
    if (!v.isString())
        return wrongType("a UUID text", v);
    const QString t = v.toString();
    if (!isCanonicalUuidText(t))
        return wrongType("a UUID text", v);
    return QUuid::fromString(t);
}

// Non-ASCII text is refused before toLatin1 so the conversion cannot alter the characters.
// AbortOnBase64DecodingErrors makes a character outside the alphabet fail instead of being
// skipped.
Decoded<QByteArray> readBytes(const QJsonValue& v) {
    if (!v.isString())
        return wrongType("Base64 text", v);
    const QString t = v.toString();
    for (QChar c : t)
        if (c.unicode() > 0x7f)
            return wrongType("Base64 text", v);
    auto decoded = QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::Base64Encoding |
                                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return wrongType("Base64 text", v);
    return decoded.decoded;
}

Decoded<QDateTime> readSecondsSince2001(const QJsonValue& v) {
    if (!v.isDouble())
        return wrongType("a time in seconds since 2001", v);
    // Any number that toTime declines fails with the same message as a non-number.
    const std::optional<QDateTime> time = SecondsSince2001::toTime(v.toDouble());
    if (!time)
        return wrongType("a time in seconds since 2001", v);
    return *time;
}

// Captures 1 to 6 are the date and time fields, 7 the whole zone, 8 the offset's sign, and 9 and
// 10 its hours and minutes. The pattern allows no fractional seconds and requires either Z or a
// ±HH:MM offset.
Decoded<QDateTime> readIso8601Seconds(const QJsonValue& v) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|([+-])(\d{2}):(\d{2}))$)"));
    if (!v.isString())
        return wrongType("an ISO 8601 time in whole seconds", v);
    const auto m = pattern.match(v.toString());
    if (!m.hasMatch())
        return wrongType("an ISO 8601 time in whole seconds", v);
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern accepts any two digits, so impossible fields such as month 13 or hour 24 are
    // caught here by QDate and QTime validity.
    if (!date.isValid() || !time.isValid())
        return wrongType("an ISO 8601 time in whole seconds", v);
    // The wall-clock fields are first taken as UTC and then shifted by the offset.
    QDateTime result(date, time, Qt::UTC);
    if (m.captured(7) != u"Z") {
        const int hours = m.captured(9).toInt(), minutes = m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return wrongType("an ISO 8601 time in whole seconds", v);
        const qint64 offset = (hours * 60 + minutes) * 60;
        // A local time is UTC plus its offset, so '+' subtracts. Example: "10:00:00+05:30" gives
        // an offset of 19800 s, and the result is 04:30:00Z.
        result = result.addSecs(m.captured(8) == u"+" ? -offset : offset);
    }
    return result;
}

// The carrier's coding chooses between a JSON number and ISO text; the two are never tried in
// turn.
Decoded<QDateTime> readDate(const QJsonValue& v, DateCoding dates) {
    return dates == DateCoding::SecondsSince2001 ? readSecondsSince2001(v) : readIso8601Seconds(v);
}

template <typename E>
Decoded<E> readEnum(const QJsonValue& v, std::optional<E> (*parse)(QStringView), const char* name) {
    if (!v.isString())
        return wrongType(name, v);
    if (auto e = parse(v.toString()))
        return *e;
    return Fail{{}, QStringLiteral("\"%1\" is not a %2").arg(v.toString(), QLatin1String(name))};
}

template <typename Read>
auto readList(const QJsonValue& v, Read&& read)
    -> Decoded<QList<std::remove_cvref_t<decltype(read(QJsonValue()).value())>>> {
    using T = std::remove_cvref_t<decltype(read(QJsonValue()).value())>;
    if (!v.isArray())
        return wrongType("an array", v);
    const QJsonArray array = v.toArray();
    QList<T> result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto item = read(array.at(i));
        if (!item)
            return std::move(item).error().within(QStringLiteral("[%1]").arg(i));
        result.append(std::move(item).value());
    }
    return result;
}

// ---- records ---------------------------------------------------------------------------------------

template <typename Record> Decoded<Record> readRecord(const QJsonValue& v, DateCoding dates);

// A value of one field's type into `out`; the failure, if any.
template <typename T> std::optional<Fail> take(Decoded<T>&& read, T& out) {
    if (!read)
        return std::move(read).error();
    // `out` is assigned only on success, so a failed read leaves the field as it was.
    out = std::move(read).value();
    return std::nullopt;
}
// One overload per field type a record table can hold, picked by the type of `out`. DateCoding
// matters only for dates and for nested records that may hold dates.
std::optional<Fail> read(const QJsonValue& v, DateCoding, QUuid& out) {
    return take(readUuid(v), out);
}
std::optional<Fail> read(const QJsonValue& v, DateCoding, qint64& out) {
    return take(readInt64(v), out);
}
std::optional<Fail> read(const QJsonValue& v, DateCoding, double& out) {
    return take(readDouble(v), out);
}
std::optional<Fail> read(const QJsonValue& v, DateCoding, QString& out) {
    return take(readString(v), out);
}
std::optional<Fail> read(const QJsonValue& v, DateCoding, QByteArray& out) {
    return take(readBytes(v), out);
}
std::optional<Fail> read(const QJsonValue& v, DateCoding dates, QDateTime& out) {
    return take(readDate(v, dates), out);
}
std::optional<Fail> read(const QJsonValue& v, DateCoding, QList<QList<double>>& out) {
    // Each element is itself an array of numbers, read with the same list reader, so a failure's
    // path reads like "[3][1]".
    return take(readList(v, [](const QJsonValue& quad) { return readList(quad, readDouble); }), out);
}
std::optional<Fail> read(const QJsonValue& v, DateCoding dates, QList<WorkspaceAnchor>& out) {
    return take(readList(v, [dates](const QJsonValue& a) { return readRecord<WorkspaceAnchor>(a, dates); }),
                out);
}
template <typename E>
requires std::is_enum_v<E> std::optional<Fail> read(const QJsonValue& v, DateCoding, E& out) {
    return take(readEnum(v, enumCoding(out).parse, enumCoding(out).name), out);
}
template <typename Record>
requires requires(Record& r) {
    fieldsOf(r);
}
// Any type with a field table is read recursively, keeping the caller's date coding.
std::optional<Fail> read(const QJsonValue& v, DateCoding dates, Record& out) {
    return take(readRecord<Record>(v, dates), out);
}

// Reads the members of one JSON object and keeps the first failure; once failed, further reads leave
// their fields as they are.
class ObjectReader {
public:
    // A non-object fails at once. Every later member() call then finds nothing and returns, so
    // this failure is the one reported.
    ObjectReader(const QJsonValue& v, DateCoding dates) : m_dates(dates) {
        if (v.isObject())
            m_object = v.toObject();
        else
            m_fail = wrongType("an object", v);
    }

    template <typename Record, typename T> void member(const Field<Record>& field, T& out) {
        // A required field: an absent key fails as "missing", while a null reaches the leaf reader
        // and fails as a wrong type.
        required(field.key, out, [this](const QJsonValue& v, T& into) { return read(v, m_dates, into); });
    }

    template <typename Record, typename T> void member(const Field<Record>& field, std::optional<T>& out) {
        const auto it = find(field.key);
        // An absent key leaves the optional empty. Null also leaves it empty, but only for
        // Presence::Optional; otherwise null goes to the reader and fails.
        if (it == m_object.constEnd() || (field.presence == Presence::Optional && it->isNull()))
            return;
        // On failure the emplaced default stays in `out`, but finish() then returns the failure,
        // so the half-read record is dropped.
        within(field.key, read(*it, m_dates, out.emplace()));
    }

    // A required member read by `read`, for a document without a table (the snapshot file's top level).
    template <typename T, typename Read> void required(std::string_view key, T& out, Read&& read) {
        const auto it = find(key);
        if (it == m_object.constEnd()) {
            // find() also returns end once a failure is held, so this guard keeps the first
            // failure from being overwritten by a spurious "missing".
            if (!m_fail)
                m_fail = Fail{keyText(key), QStringLiteral("missing")};
            return;
        }
        within(key, read(*it, out));
    }

    template <typename T> Decoded<T> finish(T&& value) {
        // The first failure wins; the built value is discarded.
        if (m_fail)
            return std::move(*m_fail);
        return std::forward<T>(value);
    }

private:
    static QString keyText(std::string_view key) {
        return QString::fromLatin1(key.data(), qsizetype(key.size()));
    }
    QJsonObject::const_iterator find(std::string_view key) const {
        // Reporting every key as absent once failed is what turns all later reads into no-ops.
        if (m_fail)
            return m_object.constEnd();
        return m_object.constFind(QLatin1StringView(key.data(), qsizetype(key.size())));
    }
    void within(std::string_view key, std::optional<Fail>&& failed) {
        // This is reached only when nothing had failed, because find() stops lookups after a
        // failure, so it never replaces an earlier failure.
        if (failed)
            m_fail = std::move(*failed).within(keyText(key));
    }

    QJsonObject m_object;
    DateCoding m_dates;
    std::optional<Fail> m_fail;
};

// A record's members as its table lists them (RecordFields.h), the first failure in that order
// reported.
template <typename Record> Decoded<Record> readRecord(const QJsonValue& v, DateCoding dates) {
    ObjectReader r(v, dates);
    // Value-initialised, so fields the table does not fill keep their defaults. Each variant
    // alternative is a member pointer whose type selects the matching member() overload.
    Record out{};
    for (const Field<Record>& field : fieldsOf(out).list)
        std::visit([&](auto at) { r.member(field, out.*at); }, field.member);
    return r.finish(std::move(out));
}

// Keys must be canonical UUID text and values are always seconds since 2001, whatever coding the
// caller uses. A failing time's path is its key.
Decoded<QHash<QUuid, QDateTime>> readTombstones(const QJsonValue& v) {
    if (!v.isObject())
        return wrongType("an object", v);
    const QJsonObject map = v.toObject();
    QHash<QUuid, QDateTime> result;
    result.reserve(map.size());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!isCanonicalUuidText(it.key()))
            return Fail{{}, QStringLiteral("the key \"%1\" is not a UUID text").arg(it.key())};
        auto time = readSecondsSince2001(it.value());
        if (!time)
            return std::move(time).error().within(it.key());
        result.insert(QUuid::fromString(it.key()), std::move(time).value());
    }
    return result;
}

Decoded<WorkspaceSnapshot> readSnapshot(const QJsonValue& v) {
    // The snapshot file always uses seconds since 2001. The order of the required() calls decides
    // which missing key is reported when several are absent.
    constexpr DateCoding dates = DateCoding::SecondsSince2001;
    ObjectReader r(v, dates);
    WorkspaceSnapshot s;
    // A list of records, of the type `out` holds.
    const auto records = [](const QJsonValue& a, auto& out) {
        using T = typename std::remove_cvref_t<decltype(out)>::value_type;
        // The element type is taken from the list `out` refers to, so this one lambda serves
        // objects, links and outbox.
        return take(readList(a, [](const QJsonValue& e) { return readRecord<T>(e, dates); }), out);
    };
    r.required("objects", s.objects, records);
    r.required("links", s.links, records);
    r.required("tombstones", s.tombstones,
               [](const QJsonValue& t, auto& out) { return take(readTombstones(t), out); });
    r.required("outbox", s.outbox, records);
    r.required("cursor", s.cursor, [](const QJsonValue& c, qint64& out) { return read(c, dates, out); });
    return r.finish(std::move(s));
}

} // namespace

// ---- encoding -------------------------------------------------------------------------------------

QString uuidText(const QUuid& id) {
    // Upper-case and without braces: one of the forms isCanonicalUuidText accepts, so written ids
    // read back.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonValue toJson(const QDateTime& time, DateCoding dates) {
    // NaN is written so that findNonFiniteNumber reports the invalid date before anything is
    // saved.
    if (!time.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    if (dates == DateCoding::SecondsSince2001)
        return SecondsSince2001::of(time);
    const qint64 ms = time.toMSecsSinceEpoch();
    // Rounds toward the earlier second for negative times too. Example: ms = -1500 gives -((1500 +
    // 999) / 1000) = -2, and 1500 gives 1. Plain division would turn -1500 into -1.
    const qint64 wholeSeconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    // Formatting a UTC time with Qt::ISODate ends in Z, the zone the reader accepts.
    return QDateTime::fromSecsSinceEpoch(wholeSeconds, Qt::UTC).toString(Qt::ISODate);
}

namespace {

template <typename Record> QJsonObject recordToJson(const Record& record, DateCoding dates);

// These overloads mirror the read overloads type for type, so every field written has a reader.
QJsonValue valueToJson(const QUuid& id, DateCoding) {
    return uuidText(id);
}
QJsonValue valueToJson(const QString& text, DateCoding) {
    return text;
}
QJsonValue valueToJson(const QByteArray& bytes, DateCoding) {
    // Standard alphabet with padding; the Base64 text is ASCII, so the Latin-1 conversion is
    // exact.
    return QString::fromLatin1(bytes.toBase64());
}
QJsonValue valueToJson(qint64 n, DateCoding) {
    return n;
}
QJsonValue valueToJson(double n, DateCoding) {
    return n;
}
QJsonValue valueToJson(const QDateTime& time, DateCoding dates) {
    return toJson(time, dates);
}
QJsonValue valueToJson(const QList<QList<double>>& quads, DateCoding) {
    QJsonArray array;
    for (const auto& quad : quads) {
        QJsonArray numbers;
        for (double n : quad)
            numbers.append(n);
        array.append(numbers);
    }
    return array;
}
QJsonValue valueToJson(const QList<WorkspaceAnchor>& anchors, DateCoding dates) {
    QJsonArray array;
    for (const auto& a : anchors)
        array.append(recordToJson(a, dates));
    return array;
}
template <typename E>
requires std::is_enum_v<E> QJsonValue valueToJson(E e, DateCoding) {
    return rawValue(e);
}
template <typename Record>
requires requires(const Record& r) {
    fieldsOf(r);
}
QJsonValue valueToJson(const Record& record, DateCoding dates) {
    return recordToJson(record, dates);
}

// Writes the key exactly as the field table names it.
template <typename T> void insert(QJsonObject& o, std::string_view key, const T& value, DateCoding dates) {
    o.insert(QLatin1StringView(key.data(), qsizetype(key.size())), valueToJson(value, dates));
}
template <typename T>
void insert(QJsonObject& o, std::string_view key, const std::optional<T>& value, DateCoding dates) {
    // An absent optional is left out entirely; null is never written for it.
    if (value)
        insert(o, key, *value, dates);
}

// A record's members as its table lists them (RecordFields.h); QJsonObject keeps them by key.
template <typename Record> QJsonObject recordToJson(const Record& record, DateCoding dates) {
    QJsonObject o;
    // Walks the same table as readRecord, so the keys written are the keys read.
    for (const Field<Record>& field : fieldsOf(record).list)
        std::visit([&](auto at) { insert(o, field.key, record.*at, dates); }, field.member);
    return o;
}

} // namespace

QJsonObject toJson(const CanvasRect& rect, DateCoding dates) {
    return recordToJson(rect, dates);
}
QJsonObject toJson(const WorkspaceAnchor& anchor, DateCoding dates) {
    return recordToJson(anchor, dates);
}
QJsonObject toJson(const WorkspaceObject& object, DateCoding dates) {
    return recordToJson(object, dates);
}
QJsonObject toJson(const WorkspaceLink& link, DateCoding dates) {
    return recordToJson(link, dates);
}
QJsonObject toJson(const Change& change, DateCoding dates) {
    return recordToJson(change, dates);
}

QJsonArray toJson(const QList<Change>& changes, DateCoding dates) {
    QJsonArray array;
    for (const auto& c : changes)
        array.append(toJson(c, dates));
    return array;
}

QJsonObject toJson(const WorkspaceSnapshot& snapshot) {
    // The same fixed coding as readSnapshot, so a written file reads back with its dates in the
    // same form.
    constexpr DateCoding dates = DateCoding::SecondsSince2001;
    QJsonArray objects, links;
    for (const auto& o : snapshot.objects)
        objects.append(toJson(o, dates));
    for (const auto& l : snapshot.links)
        links.append(toJson(l, dates));
    QJsonObject tombstones;
    for (auto it = snapshot.tombstones.constBegin(); it != snapshot.tombstones.constEnd(); ++it)
        tombstones.insert(uuidText(it.key()), toJson(it.value(), dates));
    return QJsonObject{{"objects", objects},
                       {"links", links},
                       {"tombstones", tombstones},
                       {"outbox", toJson(snapshot.outbox, dates)},
                       {"cursor", snapshot.cursor}};
}

// ---- decoding -------------------------------------------------------------------------------------

Result<QDateTime, DecodingFailure> decodeDate(const QJsonValue& value, DateCoding dates) {
    // Each public decoder wraps its internal reader and converts only the final failure.
    return toPublic(readDate(value, dates));
}
Result<QUuid, DecodingFailure> decodeUuid(const QJsonValue& value) {
    return toPublic(readUuid(value));
}
Result<qint64, DecodingFailure> decodeInt64(const QJsonValue& value) {
    return toPublic(readInt64(value));
}
Result<CanvasRect, DecodingFailure> decodeCanvasRect(const QJsonValue& value) {
    // Canvas rects are always read with seconds since 2001, whatever the caller's carrier.
    return toPublic(readRecord<CanvasRect>(value, DateCoding::SecondsSince2001));
}
Result<WorkspaceAnchor, DecodingFailure> decodeWorkspaceAnchor(const QJsonValue& value, DateCoding dates) {
    return toPublic(readRecord<WorkspaceAnchor>(value, dates));
}
Result<WorkspaceObject, DecodingFailure> decodeWorkspaceObject(const QJsonValue& value, DateCoding dates) {
    return toPublic(readRecord<WorkspaceObject>(value, dates));
}
Result<WorkspaceLink, DecodingFailure> decodeWorkspaceLink(const QJsonValue& value, DateCoding dates) {
    return toPublic(readRecord<WorkspaceLink>(value, dates));
}
Result<Change, DecodingFailure> decodeChange(const QJsonValue& value, DateCoding dates) {
    return toPublic(readRecord<Change>(value, dates));
}
Result<QList<Change>, DecodingFailure> decodeChanges(const QJsonValue& value, DateCoding dates) {
    // A failing element fails the whole list, with "[i]" leading the path.
    return toPublic(readList(value, [dates](const QJsonValue& c) { return readRecord<Change>(c, dates); }));
}
Result<EntityRecord, DecodingFailure> decodeEntityRecord(const QJsonValue& value) {
    return toPublic(readRecord<EntityRecord>(value, DateCoding::SecondsSince2001));
}
Result<WorkspaceSnapshot, DecodingFailure> decodeWorkspaceSnapshot(const QJsonValue& value) {
    return toPublic(readSnapshot(value));
}

// Depth-first: arrays by index, objects in QJsonObject's key order. The empty text stands for the
// value itself. Example: NaN at objects[2].x gives "" then "x", then "[2].x", then "objects[2].x"
// through Fail::within.
std::optional<QString> findNonFiniteNumber(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Double:
        if (!std::isfinite(value.toDouble()))
            return QString();
        return std::nullopt;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            if (auto inner = findNonFiniteNumber(array.at(i)))
                return Fail{*inner, {}}.within(QStringLiteral("[%1]").arg(i)).path;
        return std::nullopt;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            if (auto inner = findNonFiniteNumber(it.value()))
                return Fail{*inner, {}}.within(it.key()).path;
        return std::nullopt;
    }
    // Strings, booleans, null and undefined hold no numbers.
    default:
        return std::nullopt;
    }
}
