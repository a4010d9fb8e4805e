#pragma once

#include <QSemaphore>
#include <QThreadPool>

// Keeps every thread of the global pool busy until released, so that file work the code under test
// hands to the pool (the workspace's first read) waits for the test. Not for widget tests: the
// raster paint engine fills on the same pool.
class PoolLatch {
public:
    PoolLatch() : m_threads(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_gate.acquire();
            });
        m_started.acquire(m_threads);
    }
    ~PoolLatch() { release(); }
    void release() {
        m_gate.release(m_threads);
        m_threads = 0;
    }

private:
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_gate;
};
