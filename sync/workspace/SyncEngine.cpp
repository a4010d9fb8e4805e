#include "sync/workspace/SyncEngine.h"

namespace {

// Clears the syncing flag on every way out of a sync, the destruction of an abandoned one included.
struct SyncingFlag {
    std::shared_ptr<bool> flag;
    ~SyncingFlag() { *flag = false; }
};

QCoro::Task<Result<SyncOutcome, TransportFailure>>
runSync(QUuid projectId, std::shared_ptr<WorkspaceStore> store, std::shared_ptr<SyncTransport> transport,
        std::shared_ptr<bool> syncing, std::shared_ptr<PullMerge> merge) {
    SyncingFlag clearOnExit{syncing};
    co_await store->hydrate();

    qint64 pulled = 0;
    const auto pullAll = [&]() -> QCoro::Task<std::optional<TransportFailure>> {
        for (;;) {
            const qint64 since = store->cursor();
            auto page = co_await transport->pull(projectId, since);
            if (!page)
                co_return std::move(page).error();
            if (merge)
                co_await merge->applyPulled(store, page->changes);
            else
                store->applyRemote(page->changes);
            pulled += page->changes.size();
            store->setCursor(page->nextCursor);
            co_await store->persist();
            if (!(page->hasMore && since < page->nextCursor))
                break;
        }
        co_return std::nullopt;
    };

    const QList<Change> batch = store->outbox();
    if (!batch.isEmpty()) {
        QList<Change> sent = batch;
        if (merge) {
            // (Tasks named, not temporaries of a co_await expression: g++ 12 destroys those twice.)
            QCoro::Task<QList<Change>> preparing = merge->prepare(batch);
            sent = co_await std::move(preparing);
        }
        auto pushed = co_await transport->push(projectId, sent);
        if (!pushed)
            co_return std::move(pushed).error();
        co_await store->markPushed(batch);
    }

    QCoro::Task<std::optional<TransportFailure>> pulling = pullAll();
    std::optional<TransportFailure> failed = co_await std::move(pulling);
    if (failed)
        co_return std::move(*failed);
    co_return SyncOutcome{.pushed = batch.size(), .pulled = pulled};
}

} // namespace

SyncEngine::SyncEngine(QUuid projectId, std::shared_ptr<WorkspaceStore> store,
                       std::shared_ptr<SyncTransport> transport)
    : m_projectId(projectId), m_store(std::move(store)), m_transport(std::move(transport)),
      m_syncing(std::make_shared<bool>(false)) {}

QCoro::Task<Result<SyncOutcome, TransportFailure>> SyncEngine::sync() {
    if (*m_syncing)
        return []() -> QCoro::Task<Result<SyncOutcome, TransportFailure>> {
            co_return SyncOutcome{};
        }();
    *m_syncing = true;
    return runSync(m_projectId, m_store, m_transport, m_syncing, m_merge);
}
