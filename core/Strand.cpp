#include "Strand.h"

#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <deque>
#include <utility>

// The jobs waiting, and whether a pool job is running them: at most one is, so the line's lock orders
// each job after the one before, whichever thread ran it.
struct Strand::Line {
    QThreadPool* pool = nullptr;
    QMutex lock;
    QWaitCondition idle;
    std::deque<std::function<void()>> jobs;
    bool running = false;

    // Runs the jobs in order until none is left; each is dropped before the next begins.
    static void run(const std::shared_ptr<Line>& line) {
        for (;;) {
            std::function<void()> job;
            {
                QMutexLocker locker(&line->lock);
                if (line->jobs.empty()) {
                    line->running = false;
                    line->idle.wakeAll();
                    return;
                }
                job = std::move(line->jobs.front());
                line->jobs.pop_front();
            }
            job();
        }
    }
};

Strand::Strand(QThreadPool* pool) : m_line(std::make_shared<Line>()) {
    m_line->pool = pool ? pool : QThreadPool::globalInstance();
}

void Strand::post(std::function<void()> job) {
    {
        QMutexLocker locker(&m_line->lock);
        m_line->jobs.push_back(std::move(job));
        if (std::exchange(m_line->running, true))
            return;
    }
    m_line->pool->start([line = m_line] { Line::run(line); });
}

void Strand::wait() {
    QMutexLocker locker(&m_line->lock);
    while (m_line->running)
        m_line->idle.wait(&m_line->lock);
}
