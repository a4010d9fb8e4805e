#pragma once

#include <QNetworkReply>
#include <QString>
#include <optional>
#include <variant>

// The backend client's own error: a reply outside the endpoint's success statuses, or no HTTP reply.
struct SyncTransportError {
    enum class Kind { Server, NotImplemented, BadResponse };

    Kind kind = Kind::BadResponse;
    int status = 0; // Server only
    QString body;   // Server only: the reply body as UTF-8, empty when it is not UTF-8

    static SyncTransportError server(int status, QString body) {
        return {Kind::Server, status, std::move(body)};
    }
    static SyncTransportError notImplemented() { return {Kind::NotImplemented, 0, {}}; }
    static SyncTransportError badResponse() { return {Kind::BadResponse, 0, {}}; }

    // The reply's non-empty "error" text.
    std::optional<QString> serverMessage() const;
    // Status 413 only: the reply's "error" text (even empty), else "That file is too large to upload.".
    std::optional<QString> tooLargeMessage() const;
    // Refusals that are not tried again: 403, 413 and 429.
    bool isPermanentRefusal() const;

    bool operator==(const SyncTransportError&) const = default;
};

// An error of the network layer, passed through unchanged (the "URL session" error).
struct NetworkFailure {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString description;

    bool operator==(const NetworkFailure&) const = default;
};

// A reply body that did not decode (the "JSON coder" error), or that was too large to take.
struct DecodingFailure {
    QString description;

    bool operator==(const DecodingFailure&) const = default;
};

// Every way a transport operation can fail.
using TransportFailure = std::variant<SyncTransportError, NetworkFailure, DecodingFailure>;

// The system's description of a failure, for sentences such as "Couldn't reach ...".
QString describe(const TransportFailure& failure);
