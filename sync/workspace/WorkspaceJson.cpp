#include "sync/workspace/WorkspaceJson.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

constexpr qint64 kMSecsFrom1970To2001 = 978307200000LL;

// A decoding failure while its path is still being built from the inside out.
struct Fail {
    QString path;
    QString message;

    Fail within(const QString& step) && {
        if (path.isEmpty())
            path = step;
        else if (path.startsWith(u'['))
            path = step + path;
        else
            path = step + u'.' + path;
        return std::move(*this);
    }
    DecodingFailure toPublic() const {
        return {path.isEmpty() ? message : path + QStringLiteral(": ") + message};
    }
};

template <typename T> using Decoded = Result<T, Fail>;

template <typename T> Result<T, DecodingFailure> toPublic(Decoded<T>&& r) {
    if (!r)
        return r.error().toPublic();
    return std::move(r).value();
}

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
    if (a != b)
        return wrongType("a whole number within the 64-bit signed range", v);
    return a;
}

Decoded<QString> readString(const QJsonValue& v) {
    if (!v.isString())
        return wrongType("text", v);
    return v.toString();
}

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
    const double seconds = v.toDouble();
    // Beyond ±10^11 s (about 3,000 years) a time cannot be meant; it would only overflow below.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11)
        return wrongType("a time in seconds since 2001", v);
    const qint64 ms = std::llround(seconds * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(ms + kMSecsFrom1970To2001, Qt::UTC);
}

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
    if (!date.isValid() || !time.isValid())
        return wrongType("an ISO 8601 time in whole seconds", v);
    QDateTime result(date, time, Qt::UTC);
    if (m.captured(7) != u"Z") {
        const int hours = m.captured(9).toInt(), minutes = m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return wrongType("an ISO 8601 time in whole seconds", v);
        const qint64 offset = (hours * 60 + minutes) * 60;
        result = result.addSecs(m.captured(8) == u"+" ? -offset : offset);
    }
    return result;
}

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

// ---- records --------------------------------------------------------------------------------------

// Reads the members of one JSON object and keeps the first failure; once failed, further reads give
// default values.
class ObjectReader {
public:
    explicit ObjectReader(const QJsonValue& v) {
        if (v.isObject())
            m_object = v.toObject();
        else
            m_fail = wrongType("an object", v);
    }

    template <typename Read> auto required(const char* key, Read&& read) {
        using T = std::remove_cvref_t<decltype(read(QJsonValue()).value())>;
        if (m_fail)
            return T{};
        const auto it = m_object.constFind(QLatin1String(key));
        if (it == m_object.constEnd()) {
            m_fail = Fail{QLatin1String(key), QStringLiteral("missing")};
            return T{};
        }
        return take<T>(key, read(*it));
    }

    template <typename Read> auto optional(const char* key, Read&& read) {
        using T = std::remove_cvref_t<decltype(read(QJsonValue()).value())>;
        if (m_fail)
            return std::optional<T>{};
        const auto it = m_object.constFind(QLatin1String(key));
        if (it == m_object.constEnd() || it->isNull())
            return std::optional<T>{};
        return std::optional<T>(take<T>(key, read(*it)));
    }

    template <typename T> Decoded<T> finish(T&& value) {
        if (m_fail)
            return std::move(*m_fail);
        return std::forward<T>(value);
    }

private:
    template <typename T> T take(const char* key, Decoded<T>&& r) {
        if (!r) {
            m_fail = std::move(r).error().within(QLatin1String(key));
            return T{};
        }
        return std::move(r).value();
    }

    QJsonObject m_object;
    std::optional<Fail> m_fail;
};

Decoded<CanvasRect> readCanvasRect(const QJsonValue& v) {
    ObjectReader r(v);
    CanvasRect rect{.x = r.required("x", readDouble),
                    .y = r.required("y", readDouble),
                    .width = r.required("width", readDouble),
                    .height = r.required("height", readDouble)};
    return r.finish(std::move(rect));
}

Decoded<WorkspaceAnchor> readAnchor(const QJsonValue& v) {
    ObjectReader r(v);
    WorkspaceAnchor a{.documentId = r.required("documentId", readUuid),
                      .pageId = r.optional("pageId", readUuid),
                      .pageIndex = r.required("pageIndex", readInt64),
                      .quads = r.required("quads",
                                          [](const QJsonValue& q) {
                                              return readList(q, [](const QJsonValue& n) {
                                                  return readList(n, readDouble);
                                              });
                                          }),
                      .quoteExact = r.optional("quoteExact", readString),
                      .label = r.optional("label", readString)};
    return r.finish(std::move(a));
}

Decoded<WorkspaceObject> readObject(const QJsonValue& v, DateCoding dates) {
    const auto date = [dates](const QJsonValue& d) {
        return readDate(d, dates);
    };
    ObjectReader r(v);
    WorkspaceObject o{
        .id = r.required("id", readUuid),
        .projectId = r.required("projectId", readUuid),
        .spaceId = r.required("spaceId", readUuid),
        .kind = r.required("kind",
                           [](const QJsonValue& k) {
                               return readEnum(k, parseWorkspaceObjectKind, "workspace object kind");
                           }),
        .coordSpace =
            r.required("coordSpace",
                       [](const QJsonValue& k) { return readEnum(k, parseCoordSpace, "coordinate space"); }),
        .canvas = r.optional("canvas", readCanvasRect),
        .color = r.optional("color", readString),
        .text = r.optional("text", readString),
        .inkData = r.optional("inkData", readBytes),
        .richText = r.optional("richText", readBytes),
        .anchors = r.required("anchors", [](const QJsonValue& a) { return readList(a, readAnchor); }),
        .updatedAt = r.required("updatedAt", date),
        .deletedAt = r.optional("deletedAt", date),
        .version = r.required("version", readInt64)};
    return r.finish(std::move(o));
}

Decoded<WorkspaceLink> readLink(const QJsonValue& v, DateCoding dates) {
    const auto date = [dates](const QJsonValue& d) {
        return readDate(d, dates);
    };
    ObjectReader r(v);
    WorkspaceLink l{
        .id = r.required("id", readUuid),
        .projectId = r.required("projectId", readUuid),
        .spaceId = r.required("spaceId", readUuid),
        .srcObjectId = r.required("srcObjectId", readUuid),
        .dstObjectId = r.required("dstObjectId", readUuid),
        .kind = r.required(
            "kind", [](const QJsonValue& k) { return readEnum(k, parseWorkspaceLinkKind, "link kind"); }),
        .updatedAt = r.required("updatedAt", date),
        .deletedAt = r.optional("deletedAt", date),
        .version = r.required("version", readInt64)};
    return r.finish(std::move(l));
}

Decoded<Change> readChange(const QJsonValue& v, DateCoding dates) {
    ObjectReader r(v);
    Change c{.entityType = r.required(
                 "entityType",
                 [](const QJsonValue& k) { return readEnum(k, parseSyncEntityType, "sync entity type"); }),
             .entityId = r.required("entityId", readUuid),
             .op = r.required(
                 "op", [](const QJsonValue& k) { return readEnum(k, parseChangeOp, "change operation"); }),
             .at = r.required("at", [dates](const QJsonValue& d) { return readDate(d, dates); }),
             .object = r.optional("object", [dates](const QJsonValue& o) { return readObject(o, dates); }),
             .link = r.optional("link", [dates](const QJsonValue& l) { return readLink(l, dates); }),
             .seq = r.optional("seq", readInt64)};
    return r.finish(std::move(c));
}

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
    constexpr DateCoding dates = DateCoding::SecondsSince2001;
    ObjectReader r(v);
    WorkspaceSnapshot s{
        .objects = r.required("objects",
                              [](const QJsonValue& a) {
                                  return readList(a,
                                                  [](const QJsonValue& o) { return readObject(o, dates); });
                              }),
        .links = r.required("links",
                            [](const QJsonValue& a) {
                                return readList(a, [](const QJsonValue& l) { return readLink(l, dates); });
                            }),
        .tombstones = r.required("tombstones", readTombstones),
        .outbox = r.required("outbox",
                             [](const QJsonValue& a) {
                                 return readList(a, [](const QJsonValue& c) { return readChange(c, dates); });
                             }),
        .cursor = r.required("cursor", readInt64)};
    return r.finish(std::move(s));
}

QJsonValue bytesToJson(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

// ---- encoding -------------------------------------------------------------------------------------

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonValue toJson(const QDateTime& time, DateCoding dates) {
    if (!time.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    const qint64 ms = time.toMSecsSinceEpoch();
    if (dates == DateCoding::SecondsSince2001)
        return double(ms - kMSecsFrom1970To2001) / 1000.0;
    const qint64 wholeSeconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(wholeSeconds, Qt::UTC).toString(Qt::ISODate);
}

QJsonObject toJson(const CanvasRect& rect, DateCoding) {
    return QJsonObject{{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

QJsonObject toJson(const WorkspaceAnchor& anchor, DateCoding) {
    QJsonArray quads;
    for (const auto& quad : anchor.quads) {
        QJsonArray numbers;
        for (double n : quad)
            numbers.append(n);
        quads.append(numbers);
    }
    QJsonObject o{
        {"documentId", uuidText(anchor.documentId)}, {"pageIndex", anchor.pageIndex}, {"quads", quads}};
    if (anchor.pageId)
        o.insert(QStringLiteral("pageId"), uuidText(*anchor.pageId));
    if (anchor.quoteExact)
        o.insert(QStringLiteral("quoteExact"), *anchor.quoteExact);
    if (anchor.label)
        o.insert(QStringLiteral("label"), *anchor.label);
    return o;
}

QJsonObject toJson(const WorkspaceObject& object, DateCoding dates) {
    QJsonArray anchors;
    for (const auto& a : object.anchors)
        anchors.append(toJson(a, dates));
    QJsonObject o{{"id", uuidText(object.id)},
                  {"projectId", uuidText(object.projectId)},
                  {"spaceId", uuidText(object.spaceId)},
                  {"kind", rawValue(object.kind)},
                  {"coordSpace", rawValue(object.coordSpace)},
                  {"anchors", anchors},
                  {"updatedAt", toJson(object.updatedAt, dates)},
                  {"version", object.version}};
    if (object.canvas)
        o.insert(QStringLiteral("canvas"), toJson(*object.canvas));
    if (object.color)
        o.insert(QStringLiteral("color"), *object.color);
    if (object.text)
        o.insert(QStringLiteral("text"), *object.text);
    if (object.inkData)
        o.insert(QStringLiteral("inkData"), bytesToJson(*object.inkData));
    if (object.richText)
        o.insert(QStringLiteral("richText"), bytesToJson(*object.richText));
    if (object.deletedAt)
        o.insert(QStringLiteral("deletedAt"), toJson(*object.deletedAt, dates));
    return o;
}

QJsonObject toJson(const WorkspaceLink& link, DateCoding dates) {
    QJsonObject o{{"id", uuidText(link.id)},
                  {"projectId", uuidText(link.projectId)},
                  {"spaceId", uuidText(link.spaceId)},
                  {"srcObjectId", uuidText(link.srcObjectId)},
                  {"dstObjectId", uuidText(link.dstObjectId)},
                  {"kind", rawValue(link.kind)},
                  {"updatedAt", toJson(link.updatedAt, dates)},
                  {"version", link.version}};
    if (link.deletedAt)
        o.insert(QStringLiteral("deletedAt"), toJson(*link.deletedAt, dates));
    return o;
}

QJsonObject toJson(const Change& change, DateCoding dates) {
    QJsonObject o{{"entityType", rawValue(change.entityType)},
                  {"entityId", uuidText(change.entityId)},
                  {"op", rawValue(change.op)},
                  {"at", toJson(change.at, dates)}};
    if (change.object)
        o.insert(QStringLiteral("object"), toJson(*change.object, dates));
    if (change.link)
        o.insert(QStringLiteral("link"), toJson(*change.link, dates));
    if (change.seq)
        o.insert(QStringLiteral("seq"), *change.seq);
    return o;
}

QJsonArray toJson(const QList<Change>& changes, DateCoding dates) {
    QJsonArray array;
    for (const auto& c : changes)
        array.append(toJson(c, dates));
    return array;
}

QJsonObject toJson(const WorkspaceSnapshot& snapshot) {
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
    return toPublic(readDate(value, dates));
}
Result<QUuid, DecodingFailure> decodeUuid(const QJsonValue& value) {
    return toPublic(readUuid(value));
}
Result<qint64, DecodingFailure> decodeInt64(const QJsonValue& value) {
    return toPublic(readInt64(value));
}
Result<CanvasRect, DecodingFailure> decodeCanvasRect(const QJsonValue& value) {
    return toPublic(readCanvasRect(value));
}
Result<WorkspaceAnchor, DecodingFailure> decodeWorkspaceAnchor(const QJsonValue& value, DateCoding) {
    return toPublic(readAnchor(value));
}
Result<WorkspaceObject, DecodingFailure> decodeWorkspaceObject(const QJsonValue& value, DateCoding dates) {
    return toPublic(readObject(value, dates));
}
Result<WorkspaceLink, DecodingFailure> decodeWorkspaceLink(const QJsonValue& value, DateCoding dates) {
    return toPublic(readLink(value, dates));
}
Result<Change, DecodingFailure> decodeChange(const QJsonValue& value, DateCoding dates) {
    return toPublic(readChange(value, dates));
}
Result<QList<Change>, DecodingFailure> decodeChanges(const QJsonValue& value, DateCoding dates) {
    return toPublic(readList(value, [dates](const QJsonValue& c) { return readChange(c, dates); }));
}
Result<WorkspaceSnapshot, DecodingFailure> decodeWorkspaceSnapshot(const QJsonValue& value) {
    return toPublic(readSnapshot(value));
}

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
    default:
        return std::nullopt;
    }
}
