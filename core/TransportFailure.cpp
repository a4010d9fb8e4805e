/*
 * Reads the JSON "error" text out of a Server error's body for two user messages, marks three
 * statuses as refusals not to retry, and turns any of the three failure kinds into one sentence
 * through a visitor.
 */
#include "core/TransportFailure.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The body's "error" text: the body must be a JSON object holding "error" as text.
std::optional<QString> errorText(const QString& body) {
    // An empty body, which is what a reply that was not UTF-8 leaves, fails to parse here and
    // yields no text.
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue error = doc.object().value(QStringLiteral("error"));
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}
} // namespace

std::optional<QString> SyncTransportError::serverMessage() const {
    if (kind != Kind::Server)
        return std::nullopt;
    auto text = errorText(body);
    // An empty "error" counts as no message here, while tooLargeMessage returns it even when
    // empty.
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> SyncTransportError::tooLargeMessage() const {
    if (kind != Kind::Server || status != 413)
        return std::nullopt;
    if (auto text = errorText(body))
        return text;
    // The fixed sentence is used only when the body has no readable "error" string at all.
    return QStringLiteral("That file is too large to upload.");
}

bool SyncTransportError::isPermanentRefusal() const {
    return kind == Kind::Server && (status == 403 || status == 413 || status == 429);
}

QString describe(const TransportFailure& failure) {
    struct Visitor {
        QString operator()(const SyncTransportError& e) const {
            switch (e.kind) {
            case SyncTransportError::Kind::Server:
                return QStringLiteral("The server answered with status %1.").arg(e.status);
            case SyncTransportError::Kind::NotImplemented:
                return QStringLiteral("The operation is not available.");
            case SyncTransportError::Kind::BadResponse:
                return QStringLiteral("The server's reply could not be read.");
            }
            // Reached only for a kind outside the three enumerators, which gives an empty
            // sentence.
            return {};
        }
        // The network and decoding failures already carry their own description, returned as it
        // is.
        QString operator()(const NetworkFailure& e) const { return e.description; }
        QString operator()(const DecodingFailure& e) const { return e.description; }
    };
    return std::visit(Visitor{}, failure);
}
