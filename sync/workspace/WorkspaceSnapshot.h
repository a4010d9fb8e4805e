#pragma once

#include "sync/workspace/Change.h"
#include "sync/workspace/WorkspaceLink.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUuid>

// The persisted state of one workspace store. The order of objects and links carries no meaning.
struct WorkspaceSnapshot {
    QList<WorkspaceObject> objects{};
    QList<WorkspaceLink> links{};
    QHash<QUuid, QDateTime> tombstones{}; // objects and links share the one map
    QList<Change> outbox{};               // in outbox order
    qint64 cursor = 0;

    bool operator==(const WorkspaceSnapshot&) const = default;
};
