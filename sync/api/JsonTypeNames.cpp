/*
 * Gives the phrase used for a JSON value's type inside decoding failure messages. Undefined, the
 * value of a missing key, leaves the switch and reads "nothing".
 */
#include "sync/api/JsonTypeNames.h"

namespace JsonTypeNames {

QString describe(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

} // namespace JsonTypeNames
