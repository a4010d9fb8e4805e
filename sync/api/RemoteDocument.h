#pragma once

#include <QString>
#include <optional>

// A file of a space held by the backend (a file of the linked case).
struct RemoteDocument {
    qint64 id = 0;
    std::optional<QString> displayName;
    std::optional<QString> originalFilename;
    // Where the file can be downloaded; absent when the reply's link is not https or loopback http.
    std::optional<QString> s3Url;
    std::optional<qint64> pageCount;
    std::optional<QString> fileType;

    bool operator==(const RemoteDocument&) const = default;
};
