#pragma once

#include "sync/workspace/Change.h"

#include <QList>
#include <QUuid>

// The reply of POST api/reader/sync. All three keys are required.
struct SyncResponse {
    qint64 nextCursor = 0; // the server's cursor after this call (a JSON number; text is refused)
    QList<QUuid> accepted; // entities whose pushed changes the server took
    QList<Change> changes; // changes after the request's cursor, in server order

    bool operator==(const SyncResponse&) const = default;
};
