#pragma once

#include "RemoteDocument.h"
#include "RemoteOrder.h"
#include "RemoteUpload.h"

#include <QList>

// The reply of GET api/reader/spaces/<id>/documents. Absent uploads and orders are empty lists.
struct DocumentsResponse {
    QList<RemoteDocument> documents;
    QList<RemoteUpload> uploads;
    QList<RemoteOrder> orders;

    bool operator==(const DocumentsResponse&) const = default;
};
