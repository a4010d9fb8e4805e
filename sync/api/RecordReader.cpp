/*
 * Reads fields of one JSON object and records only the first failure, with a message naming the
 * field's path. After a failure every read returns an empty value, so callers can read all fields
 * and check once. Construction from a non-object fails at once. Required reads fail on absent or
 * null. Optional reads give nothing for those and fail only on a wrong type. forgivingText never
 * fails.
 */
#include "sync/api/RecordReader.h"

#include "sync/api/JsonTypeNames.h"
#include "sync/api/LenientInt64.h"
#include "sync/api/UuidText.h"

RecordReader::RecordReader(const QJsonValue& value, QString path) : m_path(std::move(path)) {
    if (value.isObject())
        m_object = value.toObject();
    else
        fail(QStringLiteral("Expected an object but found %1").arg(JsonTypeNames::describe(value)));
}

QString RecordReader::pathOf(const QString& key) const {
    // With path "a" and key "b" this gives "a.b"; an empty path gives just "b".
    return m_path.isEmpty() ? key : m_path + u'.' + key;
}

void RecordReader::fail(const QString& message) {
    // Later failures are ignored, so the message describes the first problem found.
    if (!m_failure)
        m_failure = DecodingFailure{message};
}

bool RecordReader::present(const QString& key) const {
    const QJsonValue value = m_object.value(key);
    // Null counts as absent in every reader that checks presence.
    return !value.isUndefined() && !value.isNull();
}

QUuid RecordReader::requiredUuid(const QString& key) {
    if (failed())
        return {};
    const QJsonValue value = m_object.value(key);
    // Presence is checked before type, so a null UUID reports a missing key rather than a wrong
    // type.
    if (!present(key)) {
        fail(QStringLiteral("No value for required key \"%1\".").arg(pathOf(key)));
        return {};
    }
    if (!value.isString()) {
        fail(QStringLiteral("Expected a UUID string at \"%1\" but found %2.")
                 .arg(pathOf(key), JsonTypeNames::describe(value)));
        return {};
    }
    auto id = UuidText::parse(value.toString());
    if (!id) {
        fail(QStringLiteral("Attempted to decode UUID from invalid UUID string at \"%1\".").arg(pathOf(key)));
        return {};
    }
    return *id;
}

qint64 RecordReader::lenientId(const QString& key) {
    if (failed())
        return 0;
    auto id = decodeLenientInt64(m_object, key);
    if (!id) {
        // Keeps decodeLenientInt64's own message, which names the bare key without the path.
        if (!m_failure)
            m_failure = id.error();
        return 0;
    }
    return *id;
}

std::optional<qint64> RecordReader::optionalLenientId(const QString& key) {
    if (failed() || !present(key))
        return std::nullopt;
    // A present but malformed id fails the reader here, unlike decodeLenientOptionalInt64, which
    // only gives nothing.
    const qint64 id = lenientId(key);
    if (failed())
        return std::nullopt;
    return id;
}

std::optional<QString> RecordReader::optionalText(const QString& key) {
    if (failed() || !present(key))
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (!value.isString()) {
        fail(QStringLiteral("Expected a string at \"%1\" but found %2.")
                 .arg(pathOf(key), JsonTypeNames::describe(value)));
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QString> RecordReader::forgivingText(const QString& key) {
    if (failed())
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    // A missing key, null or a non-text value all give nothing without failing the reader.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> RecordReader::optionalInteger(const QString& key) {
    if (failed() || !present(key))
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    // toInteger returns its argument for a non-number, so a and b also differ there. A string and
    // 2.5 both fail, while 3.0 gives 3.
    if (!value.isDouble() || a != b) {
        fail(QStringLiteral("Expected an integer at \"%1\" but found %2.")
                 .arg(pathOf(key), JsonTypeNames::describe(value)));
        return std::nullopt;
    }
    return a;
}

std::optional<QJsonArray> RecordReader::requiredArray(const QString& key) {
    if (failed())
        return std::nullopt;
    if (!present(key)) {
        fail(QStringLiteral("No value for required key \"%1\".").arg(pathOf(key)));
        return std::nullopt;
    }
    const QJsonValue value = m_object.value(key);
    if (!value.isArray()) {
        fail(QStringLiteral("Expected an array at \"%1\" but found %2.")
                 .arg(pathOf(key), JsonTypeNames::describe(value)));
        return std::nullopt;
    }
    return value.toArray();
}

std::optional<QJsonArray> RecordReader::optionalArray(const QString& key) {
    if (failed() || !present(key))
        return std::nullopt;
    // Presence is already checked, so requiredArray can fail here only on a wrong type.
    return requiredArray(key);
}
