#pragma once

#include "sync/workspace/Change.h"

#include <QList>

// A server's answer to a pull.
struct PullResult {
    QList<Change> changes{}; // after the cursor given, in the order to apply them
    qint64 nextCursor = 0;   // the cursor to give in the next pull
    bool hasMore = false;    // further changes wait after nextCursor
};
