#pragma once

#include "LibraryDocument.h"
#include "sync/api/DocumentsResponse.h"

#include <QList>
#include <QSet>
#include <QUuid>

// The merge of a space's contents (its case files, this client's uploads and the linked case's
// court orders) into a project's documents.
namespace DocumentMerge {

struct Outcome {
    QList<LibraryDocument> documents;
    bool stillProcessing = false; // some upload's processing status is neither "completed" nor "failed"

    bool operator==(const Outcome&) const = default;
};

// documents: the project's documents as they stand when the reply arrived. projectHasCase: the
// project has a cnr now. uploadedWhenRequested: the documents that were already uploaded when the
// request was sent; only these are dropped when the reply does not list them among its uploads, so
// a document whose upload finished while the request was under way stays.
//
// Case files (PDFs only) are added or updated under their BackendDocID; uploads mark their document
// uploaded and copy the processing status (a document with a local file keeps it as its source);
// court orders are replaced by the reply's; case files that the backend no longer lists are dropped
// when the project is linked or the reply lists any backend document. Documents that stay keep their
// order; new case files, then new uploads, then the orders follow.
Outcome merge(QList<LibraryDocument> documents, const DocumentsResponse& reply, bool projectHasCase,
              const QSet<QUuid>& uploadedWhenRequested);

// "Order", then " <number>", " — <date>" and " · <judge>", each only when present and not empty.
QString orderTitle(const RemoteOrder& order);
// Present and neither "completed" nor "failed" (exact comparison).
bool isProcessing(const std::optional<QString>& status);

} // namespace DocumentMerge
