#pragma once

#include <QThreadPool>
#include <functional>

// Jobs run one after another, in the order they were handed over, on a thread of their own: the
// thread that hands them over (the GUI thread) never waits for them, and two jobs never overlap.
// The destructor waits for every job handed over, so that what is written at the program's end
// is on the disk when the owner is gone.
class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job);
    // Blocks until every job handed over so far has ended: for the program's end and for tests.
    void wait();

private:
    QThreadPool m_pool;
};
