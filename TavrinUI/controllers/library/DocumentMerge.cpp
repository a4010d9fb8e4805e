#include "DocumentMerge.h"

#include "core/RemoteUrlPolicy.h"
#include "sync/api/BackendDocID.h"

#include <limits>

namespace DocumentMerge {

namespace {

std::optional<QUrl> linkOf(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return RemoteUrlPolicy::usableUrl(*text);
}

LibraryDocument* firstWithId(QList<LibraryDocument>& documents, const QUuid& id) {
    for (LibraryDocument& document : documents) {
        if (document.id == id)
            return &document;
    }
    return nullptr;
}

bool isPdfType(const std::optional<QString>& fileType) {
    return !fileType || fileType->toLower().contains(QStringLiteral("pdf"));
}

// Minus the upload id; nothing for the one id whose negation does not fit.
std::optional<qint64> uploadFileId(qint64 uploadId) {
    if (uploadId == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -uploadId;
}

// Minus (order id + 1,000,000,000); nothing when that does not fit.
std::optional<qint64> orderFileId(qint64 orderId) {
    qint64 shifted = 0;
    if (__builtin_add_overflow(orderId, -LibraryDocument::kOrderFileIdBase, &shifted))
        return std::nullopt;
    return -shifted;
}

} // namespace

QString orderTitle(const RemoteOrder& order) {
    QString title = QStringLiteral("Order");
    if (order.orderNumber && !order.orderNumber->isEmpty())
        title += QStringLiteral(" ") + *order.orderNumber;
    if (order.orderDate && !order.orderDate->isEmpty())
        title += QStringLiteral(" \u2014 ") + *order.orderDate;
    if (order.judge && !order.judge->isEmpty())
        title += QStringLiteral(" \u00B7 ") + *order.judge;
    return title;
}

bool isProcessing(const std::optional<QString>& status) {
    return status && *status != QStringLiteral("completed") && *status != QStringLiteral("failed");
}

Outcome merge(QList<LibraryDocument> documents, const DocumentsResponse& reply, bool projectHasCase,
              const QSet<QUuid>& uploadedWhenRequested) {
    for (const RemoteDocument& remote : reply.documents) {
        if (!isPdfType(remote.fileType))
            continue;
        const QUuid id = BackendDocID::uuid(remote.id);
        const QString title =
            remote.displayName.value_or(remote.originalFilename.value_or(QStringLiteral("Document")));
        const std::optional<QUrl> url = linkOf(remote.s3Url);
        if (LibraryDocument* existing = firstWithId(documents, id)) {
            existing->title = title;
            existing->fileId = remote.id;
            if (url)
                existing->url = url;
            continue;
        }
        LibraryDocument added;
        added.id = id;
        added.title = title;
        added.url = url;
        added.fileId = remote.id;
        documents.append(added);
    }

    QSet<QUuid> listedUploads;
    for (const RemoteUpload& upload : reply.uploads) {
        listedUploads.insert(upload.clientDocId);
        const std::optional<QUrl> url = linkOf(upload.s3Url);
        const std::optional<qint64> fileId = uploadFileId(upload.id);
        if (LibraryDocument* existing = firstWithId(documents, upload.clientDocId)) {
            existing->uploaded = true;
            existing->aiStatus = upload.processingStatus;
            if (existing->hasLocalFile())
                continue;
            if (url && fileId) {
                existing->url = url;
                existing->fileId = fileId;
            }
            continue;
        }
        if (!url || !fileId)
            continue;
        LibraryDocument added;
        added.id = upload.clientDocId;
        added.title = upload.title.value_or(QStringLiteral("Document"));
        added.url = url;
        added.fileId = fileId;
        added.uploaded = true;
        added.aiStatus = upload.processingStatus;
        documents.append(added);
    }

    documents.removeIf([](const LibraryDocument& d) { return d.isCourtOrder(); });

    for (const RemoteOrder& order : reply.orders) {
        const std::optional<QUrl> url = linkOf(order.url);
        const std::optional<qint64> fileId = orderFileId(order.id);
        if (!url || !fileId)
            continue;
        LibraryDocument added;
        added.id = BackendDocID::uuid(*fileId);
        added.title = orderTitle(order);
        added.url = url;
        added.fileId = fileId;
        added.folder = LibraryDocument::ordersFolder();
        documents.append(added);
    }

    documents.removeIf([&](const LibraryDocument& d) {
        return d.uploaded && !listedUploads.contains(d.id) && uploadedWhenRequested.contains(d.id);
    });

    if (projectHasCase || !reply.documents.isEmpty()) {
        QSet<qint64> backendIds;
        for (const RemoteDocument& remote : reply.documents)
            backendIds.insert(remote.id);
        documents.removeIf([&](const LibraryDocument& d) {
            return d.fileId && *d.fileId > 0 && !backendIds.contains(*d.fileId);
        });
    }

    Outcome outcome;
    outcome.documents = std::move(documents);
    outcome.stillProcessing =
        std::any_of(reply.uploads.begin(), reply.uploads.end(),
                    [](const RemoteUpload& u) { return isProcessing(u.processingStatus); });
    return outcome;
}

} // namespace DocumentMerge
