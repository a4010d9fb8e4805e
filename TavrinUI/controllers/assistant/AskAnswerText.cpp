// The readable text of case-action replies.
#include "AskController.h"
#include "sync/api/LenientInt64.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

// Recurses with indent plus three blanks per level, and only arrays print their own indent.
// Example: {"key_points": ["a", "b"]} formats the array at indent "   " as "   • a\n   • b", and
// that text has a line feed, so the result is "key points:\n   • a\n   • b".
QString AskController::formatAnswerValue(const QJsonValue& value, const QString& indent) {
    const QString deeper = indent + QStringLiteral("   ");
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QStringList lines;
        for (const QJsonValue& element : value.toArray())
            lines.append(indent + QStringLiteral("• ") + formatAnswerValue(element, deeper));
        // An empty array or object yields an empty string.
        return lines.join(u'\n');
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // Code point order, whatever the locale (QString compares UTF-16 units, which agrees
        // except beyond the Basic Multilingual Plane).
        std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            const QList<uint> left = a.toUcs4();
            const QList<uint> right = b.toUcs4();
            return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
        });
        QStringList lines;
        for (const QString& key : keys) {
            // The value is formatted before its label so that its line count can choose the
            // separator below.
            const QString nested = formatAnswerValue(object.value(key), deeper);
            QString label = key;
            label.replace(u'_', u' ');
            // A multi-line value goes on the lines under its label; a single-line one follows ": "
            // on the same line.
            lines.append(indent + label +
                         (nested.contains(u'\n') ? QStringLiteral(":\n") : QStringLiteral(": ")) + nested);
        }
        return lines.join(u'\n');
    }
    case QJsonValue::Double:
        // A whole number in digits only within the 64-bit range (1e300 has no such form).
        if (const auto whole = wholeNumber(value))
            return QString::number(*whole);
        // Any other number gets up to 15 significant digits, for example 0.1 gives "0.1" and 1e300
        // gives "1e+300".
        return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("<null>");
    }
    return QString();
}

QString AskController::quickActionText(const QByteArray& body) {
    // A body that is not JSON, or is JSON but not an object, becomes an empty object and falls
    // through to the generic error text.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    // Only a JSON boolean true counts as success: the string "true" or the number 1 do not.
    if (object.value(QLatin1String("success")) == QJsonValue(true)) {
        // The keys are tried in this order and the first one present wins, even when its value is
        // null, which then shows as "<null>".
        for (const char* key : {"summary", "brief", "timeline", "contradictions", "answer"})
            if (object.contains(QLatin1String(key)))
                return formatAnswerValue(object.value(QLatin1String(key)));
        return QStringLiteral("Done, but the response was empty.");
    }
    const QJsonValue error = object.value(QLatin1String("error"));
    // An error that is missing or is not a string gets the generic message.
    return error.isString() ? error.toString() : QStringLiteral("The AI service returned an error.");
}
