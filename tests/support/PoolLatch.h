#pragma once

#include <QSemaphore>
#include <QThreadPool>
#include <memory>
#include <utility>

// Occupies every thread of a pool (the global one unless given) until released (at the latest when
// it goes), so that work started meanwhile waits in the pool's queue.
class PoolLatch {
public:
    explicit PoolLatch(QThreadPool& pool = *QThreadPool::globalInstance())
        : m_threads(pool.maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i)
            pool.start([gate = m_gate] { gate->acquire(); });
    }
    ~PoolLatch() { release(); }
    PoolLatch(const PoolLatch&) = delete;
    PoolLatch& operator=(const PoolLatch&) = delete;

    void release() { m_gate->release(std::exchange(m_threads, 0)); }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>(0);
    int m_threads;
};
