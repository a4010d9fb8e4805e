#pragma once

#include "sync/workspace/Change.h"

#include <QList>
#include <QUuid>

// The body of POST api/reader/sync: a push sends cursor 0 and its changes, a pull its cursor and
// no changes.
struct SyncRequest {
    QUuid spaceId;
    qint64 cursor = 0;
    QList<Change> changes;

    bool operator==(const SyncRequest&) const = default;
};
