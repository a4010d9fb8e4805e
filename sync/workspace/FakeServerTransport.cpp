/*
 * Push and pull over the fake server's in-memory log; both return their result at once.
 */
#include "sync/workspace/FakeServerTransport.h"

#include <algorithm>

QCoro::Task<Result<PushResult, TransportFailure>> FakeServerTransport::push(QUuid, QList<Change> changes) {
    PushResult result;
    for (Change& change : changes) {
        // A rejected change gets no number and is left out of the log and the accepted ids: three
        // changes with the second rejected are numbered 1 and 2, and nextCursor is 2.
        if (!apply(change))
            continue;
        change.seq = ++m_seqCounter;
        m_log.append(Logged{m_seqCounter, change});
        result.acceptedEntityIds.insert(change.entityId);
    }
    result.nextCursor = m_seqCounter;
    co_return result;
}

QCoro::Task<Result<PullResult, TransportFailure>> FakeServerTransport::pull(QUuid, qint64 since) {
    PullResult result{.changes = {}, .nextCursor = since, .hasMore = false};
    // Numbers have no gaps and start at 1, so the entries after `since` begin at index `since`.
    const qint64 first = std::clamp<qint64>(since, 0, m_log.size());
    for (qint64 i = first; i < m_log.size(); ++i)
        result.changes.append(m_log[i].change);
    if (!result.changes.isEmpty())
        result.nextCursor = m_log.last().seq;
    co_return result;
}
