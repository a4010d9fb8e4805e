#pragma once

#include <QString>
#include <optional>

// A court order listed with a space's documents. Its fields never fail a reply: an id that cannot
// be read is 0, and a text field of another JSON type is absent.
struct RemoteOrder {
    qint64 id = 0;
    std::optional<QString> source;
    std::optional<QString> orderNumber;
    std::optional<QString> orderDate; // as sent, not parsed
    std::optional<QString> judge;
    // Absent when the reply's link is not https or loopback http.
    std::optional<QString> url;

    bool operator==(const RemoteOrder&) const = default;
};
