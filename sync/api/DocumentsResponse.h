#pragma once

#include "sync/api/RemoteDocument.h"
#include "sync/api/RemoteOrder.h"
#include "sync/api/RemoteUpload.h"

#include <QList>

// The reply of GET api/reader/spaces/<id>/documents. Absent uploads and orders are empty lists.
struct DocumentsResponse {
    QList<RemoteDocument> documents;
    QList<RemoteUpload> uploads;
    QList<RemoteOrder> orders;

    bool operator==(const DocumentsResponse&) const = default;
};
