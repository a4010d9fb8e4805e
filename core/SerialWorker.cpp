#include "SerialWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>

// The jobs on a shared pool: one pool job at a time takes them in order until none is left.
struct SerialWorker::Strand {
    QThreadPool* pool = nullptr;
    std::mutex lock;
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    bool running = false;

    static void drain(const std::shared_ptr<Strand>& strand) {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> locked(strand->lock);
                if (strand->jobs.empty()) {
                    strand->running = false;
                    strand->idle.notify_all();
                    return;
                }
                job = std::move(strand->jobs.front());
                strand->jobs.pop_front();
            }
            job();
        }
    }
};

SerialWorker::SerialWorker() {
    // One thread, kept for the worker's life: jobs of equal priority start in the order queued.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

SerialWorker::SerialWorker(QThreadPool& pool) : m_strand(std::make_shared<Strand>()) {
    m_strand->pool = &pool;
}

SerialWorker::~SerialWorker() {
    if (!m_strand)
        m_pool.waitForDone();
}

void SerialWorker::post(std::function<void()> job) {
    if (!m_strand) {
        m_pool.start(std::move(job));
        return;
    }
    {
        std::lock_guard<std::mutex> locked(m_strand->lock);
        m_strand->jobs.push_back(std::move(job));
        if (std::exchange(m_strand->running, true))
            return;
    }
    m_strand->pool->start([strand = m_strand] { Strand::drain(strand); });
}

void SerialWorker::wait() {
    if (!m_strand) {
        m_pool.waitForDone();
        return;
    }
    std::unique_lock<std::mutex> locked(m_strand->lock);
    m_strand->idle.wait(locked, [this] { return !m_strand->running; });
}
