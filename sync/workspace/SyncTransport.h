#pragma once

#include "core/Result.h"
#include "core/TransportFailure.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/PullResult.h"
#include "sync/workspace/PushResult.h"

#include <QCoroTask>
#include <QList>
#include <QUuid>

// A sync server. The engine relies on this much: a push that returns without failing has
// delivered every change it was given (accepted or refused by the server's rule); a pull returns
// the changes after `since` and a nextCursor that a later pull can pass as `since`.
class SyncTransport {
public:
    virtual ~SyncTransport() = default;
    virtual QCoro::Task<Result<PullResult, TransportFailure>> pull(QUuid projectId, qint64 since) = 0;
    virtual QCoro::Task<Result<PushResult, TransportFailure>> push(QUuid projectId,
                                                                   QList<Change> changes) = 0;
};
