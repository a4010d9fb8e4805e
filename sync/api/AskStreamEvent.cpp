/*
 * Turns one event-stream line into an AskStreamEvent. It strips the "data: " prefix, parses the
 * rest as a JSON object and branches on its "type" string. A sources event carries named sources
 * whose page lists pass through pageList. Delta, done and error events carry text. A missing or
 * wrong-typed required part gives nothing rather than a partial event, while optional parts fall
 * back to defaults.
 */
#include "sync/api/AskStreamEvent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// "pages" as whole numbers, or nothing when it is not an array of them.
std::optional<QList<int>> pageList(const QJsonValue& value) {
    // Any element that is not a number makes the whole list nothing. So does a number with a
    // fraction or a magnitude above 2147483647. For example, [1, 2.5] gives nothing, and the
    // caller then stores an empty list.
    if (!value.isArray())
        return std::nullopt;
    QList<int> pages;
    for (const QJsonValue& page : value.toArray()) {
        if (!page.isDouble())
            return std::nullopt;
        const double number = page.toDouble();
        if (number != std::floor(number) || std::abs(number) > 2147483647.0)
            return std::nullopt;
        pages.append(int(number));
    }
    return pages;
}

} // namespace

std::optional<AskStreamEvent> AskStreamEvent::decode(const QByteArray& line) {
    static constexpr char kPrefix[] = "data: ";
    if (!line.startsWith(kPrefix))
        return std::nullopt;
    QJsonParseError error;
    // sizeof kPrefix counts the terminating NUL, so 7 - 1 = 6 bytes are skipped, exactly "data: ".
    const QJsonDocument document = QJsonDocument::fromJson(line.mid(sizeof kPrefix - 1), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;

    AskStreamEvent event;
    const QString kind = type.toString();
    if (kind == QLatin1String("sources")) {
        const QJsonValue sources = object.value(QLatin1String("sources"));
        if (!sources.isArray())
            return std::nullopt;
        event.kind = Kind::Sources;
        for (const QJsonValue& element : sources.toArray()) {
            // One element that is not an object fails the whole sources event.
            if (!element.isObject())
                return std::nullopt;
            const QJsonObject source = element.toObject();
            const QJsonValue name = source.value(QLatin1String("source"));
            // A missing or non-text name becomes "Document", and bad pages become an empty list,
            // so neither fails the event.
            event.sources.append(
                Source{name.isString() ? name.toString() : QStringLiteral("Document"),
                       pageList(source.value(QLatin1String("pages"))).value_or(QList<int>())});
        }
        return event;
    }
    if (kind == QLatin1String("delta")) {
        const QJsonValue text = object.value(QLatin1String("text"));
        if (!text.isString())
            return std::nullopt;
        event.kind = Kind::Delta;
        event.text = text.toString();
        return event;
    }
    if (kind == QLatin1String("done")) {
        event.kind = Kind::Done;
        // toString gives empty text for an absent or non-text "answer", so a done event always
        // decodes.
        event.text = object.value(QLatin1String("answer")).toString();
        return event;
    }
    if (kind == QLatin1String("error")) {
        const QJsonValue message = object.value(QLatin1String("error"));
        event.kind = Kind::Error;
        event.text = message.isString() ? message.toString() : QStringLiteral("Something went wrong.");
        return event;
    }
    // An unrecognised type gives nothing, like any other line that cannot be decoded.
    return std::nullopt;
}
