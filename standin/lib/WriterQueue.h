#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace standin {

// The writers' lock of the stand-in's database, handed out in the order it was asked for: a
// request that writes in many short turns (a large sync push, page by page) lets every writer
// that arrived meanwhile go before its next turn, where a plain mutex would let it take the lock
// again at once. Re-entrant on the thread that holds it. Meets BasicLockable.
class WriterQueue {
public:
    void lock();
    void unlock();
    // Threads waiting for their turn now (tests wait on it).
    int waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_turn;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
    std::thread::id m_owner;
    int m_depth = 0;
};

} // namespace standin
