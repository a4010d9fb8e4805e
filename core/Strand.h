#pragma once

#include <functional>
#include <memory>

class QThreadPool;

// Jobs run one after another, in the order they were handed over, on a shared thread pool: at most one
// at a time, each on whichever pool thread is free and seeing what the jobs before it did. Neither the
// thread that hands them over nor the strand's end waits for them: jobs handed over before the end
// still run, on the pool. Copies share one line of jobs. SerialWorker is the one to use where the
// owner's end must wait for its jobs (what is written as the program ends).
class Strand {
public:
    // On the global pool unless another is given; the pool must outlive the jobs handed to it.
    explicit Strand(QThreadPool* pool = nullptr);

    void post(std::function<void()> job);
    // Blocks until every job handed over so far has run (for tests and benchmarks that look at
    // what the jobs did).
    void wait();

private:
    struct Line;
    std::shared_ptr<Line> m_line;
};
