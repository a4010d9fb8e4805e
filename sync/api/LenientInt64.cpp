/*
 * Applies the lenient id rule. A whole JSON number is accepted first. Then the key's presence,
 * null and type select the failure message, and text must pass a digit scan before toLongLong
 * enforces the range. The optional variant discards the message.
 */
#include "sync/api/LenientInt64.h"

#include "sync/api/JsonTypeNames.h"

#include <QJsonValue>

std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() falls back to its argument when the number is not a whole qint64.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    // For 3.5 the two calls give 0 and 1, which differ, so it is refused; for 7.0 both give 7.
    if (a != b)
        return std::nullopt;
    return a;
}

std::optional<qint64> parseDecimalInt64(const QString& text) {
    qsizetype start = 0;
    if (!text.isEmpty() && (text.at(0) == u'+' || text.at(0) == u'-'))
        start = 1;
    // An empty text or a lone "+" or "-" has no digits and is refused.
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The scan rejects spaces, "1e3" and non-ASCII digits before toLongLong sees the text.
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // With the digits already checked, this fails only when the value is out of range, as with
    // "9223372036854775808".
    if (!ok)
        return std::nullopt;
    return value;
}

Result<qint64, DecodingFailure> decodeLenientInt64(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (auto number = wholeNumber(value))
        return *number;
    // Checks run in order, absent, null, then wrong type, so each case gets its own message.
    if (!object.contains(key))
        return DecodingFailure{QStringLiteral("No value associated with key \"%1\".").arg(key)};
    if (value.isNull())
        return DecodingFailure{
            QStringLiteral("Expected String value for key \"%1\" but found null instead.").arg(key)};
    if (!value.isString())
        return DecodingFailure{
            QStringLiteral("Expected to decode String for key \"%1\" but found %2 instead.")
                .arg(key, JsonTypeNames::describe(value))};
    const QString text = value.toString();
    if (auto parsed = parseDecimalInt64(text))
        return *parsed;
    return DecodingFailure{QStringLiteral("Expected Int64, got \"%1\"").arg(text)};
}

std::optional<qint64> decodeLenientOptionalInt64(const QJsonObject& object, const QString& key) {
    auto result = decodeLenientInt64(object, key);
    if (!result)
        return std::nullopt;
    return *result;
}
