#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace standin {

// One change of a sync request, checked against the workspace record formats.
struct WireChange {
    QString entityType; // "object" or "link"
    QString entityId;   // canonical upper-case UUID
    QString op;         // "upsert" or "delete"
    qint64 at = 0;      // seconds since 1970
    // The payload that entityType names ("object" or "link"), when the change carries one.
    std::optional<QJsonObject> payload;
    QString payloadId;           // its "id", canonical upper-case
    qint64 payloadUpdatedAt = 0; // its "updatedAt"
    QJsonObject json;            // the change as received, with entityId in canonical form
};

// The body of POST "/api/reader/sync".
struct SyncRequest {
    QString spaceId; // canonical upper-case
    qint64 cursor = 0;
    std::vector<WireChange> changes;
};

// Reads a sync request body with the endpoint's rules: camelCase keys, dates as ISO 8601 in
// whole seconds with "Z", bytes as standard Base64, UUIDs in either case, optional keys absent
// or null, enumeration texts exact. Any breach gives an error text naming where it is.
std::variant<SyncRequest, QString> parseSyncRequest(const QByteArray& body);

} // namespace standin
