#pragma once

#include "pdf/ReaderAnnotation.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

// One PDF of a project. Where it lives on the backend follows from fileId: positive, a file of the
// linked court case; negative, minus an upload id, or minus (order id + 1,000,000,000) for a court
// order (folder "Orders"); absent, not on the backend. Case files and orders have the BackendDocID
// UUID of their fileId as id; every other document keeps the UUID it was given on the device that
// added it.
struct LibraryDocument {
    QUuid id;
    QString title;
    std::optional<QUrl> url; // a local file, or the backend's https link
    QList<ReaderAnnotation> annotations;
    std::optional<qint64> fileId;
    bool uploaded = false;
    std::optional<QString> folder;      // "Orders" for court orders
    std::optional<QString> aiStatus;    // the backend's processing status of this client's upload
    std::optional<QString> uploadError; // why the backend refused the upload; the pass skips it meanwhile

    bool operator==(const LibraryDocument&) const = default;

    // The folder of court orders.
    static QString ordersFolder() { return QStringLiteral("Orders"); }
    // Court orders have file ids at or below this.
    static constexpr qint64 kOrderFileIdBase = -1'000'000'000;

    bool hasLocalFile() const { return url && url->isLocalFile(); }
    bool hasRemoteURL() const { return url && !url->isLocalFile(); }
    bool isCourtOrder() const { return folder == ordersFolder(); }
    // Waits for the upload pass: a local file that the backend has not got and has not refused.
    bool waitsForUpload() const { return !fileId && !uploaded && hasLocalFile() && !uploadError; }
};

size_t qHash(const LibraryDocument& document, size_t seed = 0);
