#pragma once

#include <QThreadPool>
#include <functional>
#include <memory>

// Jobs run one after another, in the order they were handed over, never two at once: the thread that
// hands them over (the GUI thread) never waits for them. Either on a thread of its own, whose end waits
// for every job handed over (so that what is written at the program's end is on the disk when the owner
// is gone); or on the threads of a pool it shares with others, whose end waits for none (the jobs
// handed over still run, holding what they need).
class SerialWorker {
public:
    SerialWorker();
    explicit SerialWorker(QThreadPool& pool);
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job);
    // Blocks until every job handed over so far has ended: for the program's end and for tests.
    void wait();

private:
    struct Strand;
    QThreadPool m_pool;               // a thread of its own
    std::shared_ptr<Strand> m_strand; // on a shared pool
};
