#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// A PDF this client uploaded, as the backend knows it.
struct RemoteUpload {
    qint64 id = 0;
    QUuid clientDocId; // the document id given at upload time
    std::optional<QString> title;
    // Absent when the reply's link is not https or loopback http.
    std::optional<QString> s3Url;
    std::optional<QString> processingStatus;

    bool operator==(const RemoteUpload&) const = default;
};
