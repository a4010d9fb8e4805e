#pragma once

#include "sync/workspace/Change.h"
#include "sync/workspace/SyncTransport.h"
#include "sync/workspace/WorkspaceState.h"

#include <QList>

// An in-memory sync server for one project (the project id is ignored): a change log numbered 1,
// 2, 3, ... without gaps, and the server's copy of the workspace on which every pushed change is
// judged by the store's last-writer-wins rule (WorkspaceState::applyRemote). Never fails; every
// operation completes without suspending. Its state lives only as long as the object.
class FakeServerTransport final : public SyncTransport {
public:
    // One accepted change; its change carries the same number in `seq`.
    struct Logged {
        qint64 seq = 0;
        Change change{};

        bool operator==(const Logged&) const = default;
    };

    // Judges the changes in order, each against the state the earlier ones left; logs every
    // accepted one under the next number. nextCursor is the last number given; the accepted ids
    // are listed once each.
    QCoro::Task<Result<PushResult, TransportFailure>> push(QUuid projectId, QList<Change> changes) override;
    // Every logged change after `since`, in one page (hasMore false); nextCursor is the last one's
    // number, or `since` when there is none.
    QCoro::Task<Result<PullResult, TransportFailure>> pull(QUuid projectId, qint64 since) override;

    // The server's rule on its own state: whether `change` is accepted (and applied).
    bool apply(const Change& change) { return m_state.applyRemote(change); }

    const QList<Logged>& log() const { return m_log; }
    qint64 seqCounter() const { return m_seqCounter; }
    const WorkspaceState& state() const { return m_state; }

private:
    QList<Logged> m_log;
    qint64 m_seqCounter = 0;
    WorkspaceState m_state;
};
