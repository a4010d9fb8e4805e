/*
 * Turns statute reply bodies into response structs at two levels. The record readers look up
 * snake_case keys and never fail: a field that text or the number readers cannot supply takes its
 * fallback (nullopt, empty text, 0 or "Act"). The envelope readers go through decodeEnvelope.
 * topObject parses the body and requires a JSON object, then a fill lambda pulls each field
 * through an Envelope. The first field of the wrong type, or list element that is not an object,
 * makes the whole reply a DecodingFailure. After that failure the Envelope reports every later
 * field as absent, so fill runs to its end without checks.
 */
#include "sync/api/ActsDecoding.h"

#include "sync/api/JsonTypeNames.h"
#include "sync/api/LenientInt64.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ActsDecoding {

namespace {

// Only a JSON string counts. A number, boolean or null under the key gives nullopt and is not
// converted to text.
std::optional<QString> text(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The envelope's reader: a present field of another JSON type fails the reply.
class Envelope {
public:
    explicit Envelope(const QJsonObject& object) : m_object(object) {}

    const std::optional<DecodingFailure>& failure() const { return m_failure; }

    std::optional<bool> boolean(const QString& key) {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        // The comma expression records the failure and then returns nullopt. An absent or null key
        // returns nullopt without failing.
        if (!value.isBool())
            return fail(key, QStringLiteral("a boolean"), value), std::nullopt;
        return value.toBool();
    }

    std::optional<QString> string(const QString& key) {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isString())
            return fail(key, QStringLiteral("a string"), value), std::nullopt;
        return value.toString();
    }

    std::optional<QJsonObject> object(const QString& key) {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isObject())
            return fail(key, QStringLiteral("an object"), value), std::nullopt;
        return value.toObject();
    }

    // Every element must be an object. For example, "data": [{...}, 5] fails at the path
    // "data[1]", and the rows already read are discarded. read itself never fails, so objects with
    // odd fields still become items.
    template <typename T, typename Read> std::optional<QList<T>> list(const QString& key, Read read) {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isArray())
            return fail(key, QStringLiteral("an array"), value), std::nullopt;
        const QJsonArray array = value.toArray();
        QList<T> items;
        items.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue element = array.at(i);
            if (!element.isObject()) {
                fail(QStringLiteral("%1[%2]").arg(key).arg(i), QStringLiteral("an object"), element);
                return std::nullopt;
            }
            items.append(read(element.toObject()));
        }
        return items;
    }

private:
    // The value under key, or undefined when it is absent or null (or after a failure).
    QJsonValue present(const QString& key) const {
        // Once a failure is recorded, every later key reads as absent. The fill lambda can
        // therefore keep calling getters, and only the first failure's message survives.
        if (m_failure)
            return QJsonValue(QJsonValue::Undefined);
        const QJsonValue value = m_object.value(key);
        // A JSON null is treated like a missing key and is never a type error.
        return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
    }

    void fail(const QString& path, const QString& expected, const QJsonValue& found) {
        if (!m_failure)
            m_failure = DecodingFailure{QStringLiteral("Expected %1 at \"%2\" but found %3.")
                                            .arg(expected, path, JsonTypeNames::describe(found))};
    }

    QJsonObject m_object;
    std::optional<DecodingFailure> m_failure;
};

Result<QJsonObject, DecodingFailure> topObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A parse error is reported first. A body that parses but whose top level is not an object
    // gets its own message.
    if (error.error != QJsonParseError::NoError)
        return DecodingFailure{QStringLiteral("The reply is not valid JSON: %1.").arg(error.errorString())};
    if (!doc.isObject())
        return DecodingFailure{QStringLiteral("The reply is not a JSON object.")};
    return doc.object();
}

template <typename T, typename Fill>
Result<T, DecodingFailure> decodeEnvelope(const QByteArray& body, Fill fill) {
    auto top = topObject(body);
    if (!top)
        return std::move(top).error();
    Envelope envelope(*top);
    // The response starts default-constructed, so any field that fill does not reach stays
    // nullopt.
    T response;
    fill(envelope, response);
    // A failure discards the partly filled response.
    if (envelope.failure())
        return *envelope.failure();
    return response;
}

} // namespace

ActHit hit(const QJsonObject& object) {
    ActHit h;
    // An id that the lenient reader cannot supply becomes 0. A missing actid becomes empty text,
    // and a missing title becomes "Act".
    h.id = decodeLenientOptionalInt64(object, QStringLiteral("id")).value_or(0);
    h.actid = text(object, QStringLiteral("actid")).value_or(QString());
    h.sectionNo = text(object, QStringLiteral("section_no"));
    h.heading = text(object, QStringLiteral("heading"));
    h.snippet = text(object, QStringLiteral("snippet"));
    h.actTitle = text(object, QStringLiteral("act_title")).value_or(QStringLiteral("Act"));
    h.actNumber = text(object, QStringLiteral("act_number"));
    h.enactmentDate = text(object, QStringLiteral("enactment_date"));
    h.actType = text(object, QStringLiteral("act_type"));
    h.stateName = text(object, QStringLiteral("state_name"));
    h.granularity = text(object, QStringLiteral("granularity"));
    return h;
}

ActRow row(const QJsonObject& object) {
    ActRow r;
    r.actid = text(object, QStringLiteral("actid")).value_or(QString());
    r.actTitle = text(object, QStringLiteral("act_title")).value_or(QStringLiteral("Act"));
    r.actNumber = text(object, QStringLiteral("act_number"));
    r.enactmentDate = text(object, QStringLiteral("enactment_date"));
    // A value that wholeNumber accepts becomes its decimal text; for example, 12 gives "12".
    // Otherwise a JSON string is kept as sent, and anything else leaves the count nullopt.
    const QJsonValue count = object.value(QStringLiteral("section_count"));
    if (const auto number = wholeNumber(count))
        r.sectionCount = QString::number(*number);
    else if (count.isString())
        r.sectionCount = count.toString();
    return r;
}

ActSection section(const QJsonObject& object) {
    ActSection s;
    s.id = decodeLenientOptionalInt64(object, QStringLiteral("id")).value_or(0);
    s.sectionNo = text(object, QStringLiteral("section_no"));
    s.heading = text(object, QStringLiteral("heading"));
    s.bodyText = text(object, QStringLiteral("body_text"));
    // orderno stays nullopt when wholeNumber yields nothing; there is no fallback number.
    s.orderno = wholeNumber(object.value(QStringLiteral("orderno")));
    return s;
}

ActDetail detail(const QJsonObject& object) {
    ActDetail d;
    // No field here has a fallback: a missing title stays nullopt and is not replaced with "Act"
    // as in hit and row.
    d.actid = text(object, QStringLiteral("actid"));
    d.actTitle = text(object, QStringLiteral("act_title"));
    d.actNumber = text(object, QStringLiteral("act_number"));
    d.enactmentDate = text(object, QStringLiteral("enactment_date"));
    d.actType = text(object, QStringLiteral("act_type"));
    d.stateName = text(object, QStringLiteral("state_name"));
    return d;
}

Result<MajorActsResponse, DecodingFailure> majorActs(const QByteArray& body) {
    // Fields are read in this order, so when several fields are wrong, the message names the first
    // one. Keys that are not read here are ignored.
    return decodeEnvelope<MajorActsResponse>(body, [](Envelope& e, MajorActsResponse& r) {
        r.success = e.boolean(QStringLiteral("success"));
        r.data = e.list<ActRow>(QStringLiteral("data"), row);
    });
}

Result<ActsSearchResponse, DecodingFailure> search(const QByteArray& body) {
    return decodeEnvelope<ActsSearchResponse>(body, [](Envelope& e, ActsSearchResponse& r) {
        r.success = e.boolean(QStringLiteral("success"));
        r.results = e.list<ActHit>(QStringLiteral("results"), hit);
        r.error = e.string(QStringLiteral("error"));
    });
}

Result<ActResponse, DecodingFailure> act(const QByteArray& body) {
    return decodeEnvelope<ActResponse>(body, [](Envelope& e, ActResponse& r) {
        r.success = e.boolean(QStringLiteral("success"));
        // Only the act value's being an object is checked. detail reads its fields leniently, and
        // an absent or null "act" leaves r.act nullopt.
        if (const auto object = e.object(QStringLiteral("act")))
            r.act = detail(*object);
        r.sections = e.list<ActSection>(QStringLiteral("sections"), section);
    });
}

Result<SaveActSectionResponse, DecodingFailure> saveSection(const QByteArray& body) {
    return decodeEnvelope<SaveActSectionResponse>(body, [](Envelope& e, SaveActSectionResponse& r) {
        // The save reply is read for "success" and "error" only.
        r.success = e.boolean(QStringLiteral("success"));
        r.error = e.string(QStringLiteral("error"));
    });
}

} // namespace ActsDecoding
