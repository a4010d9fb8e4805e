#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace httplib {
class ThreadPool;
}

namespace standin {

// Hands connections to the workers only once a request's head has arrived. A connection that
// sends nothing, or idles between requests, waits in one epoll set instead of holding a worker, so
// a thousand idle clients cost file descriptors rather than the workers everyone else needs.
// The waiting room is bounded: when it is full, the connection that has waited longest is closed.
class ConnectionScheduler {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        int workers = 64;
        int maxWaiting = 4096;
        std::chrono::milliseconds firstRequestWait{5000}; // after accept, for the first byte
        std::chrono::milliseconds keepAliveWait{5000};    // between requests
        std::chrono::milliseconds headWait{5000};         // from the first byte to the head's end
        qint64 maxHeadBytes = 64 * 1024;                  // a head this long goes to a worker to refuse
    };
    // Serves the connection on a worker; `served` is how many requests it has carried. The callee
    // owns the socket: it closes it or gives it back with wait().
    using Serve = std::function<void(int fd, int served)>;

    ConnectionScheduler(Limits limits, Serve serve);
    ~ConnectionScheduler();
    ConnectionScheduler(const ConnectionScheduler&) = delete;
    ConnectionScheduler& operator=(const ConnectionScheduler&) = delete;

    // Takes the socket until its next request's head is in (then a worker serves it), or until it
    // waits too long (then it is closed).
    void wait(int fd, int served);
    // Closes every waiting connection, then lets the workers finish what they serve.
    void shutdown();

    // Connections waiting now (for tests and benchmarks).
    int waiting() const;

private:
    struct Waiting {
        int served = 0;
        bool started = false; // some bytes of the head are in
        std::multimap<Clock::time_point, int>::iterator due;
    };

    void run();
    void onReadable(int fd, bool hungUp);
    void closeExpired();
    // Removes fd from the room (the caller holds m_mutex); it then belongs to the caller.
    void forget(int fd);

    Limits m_limits;
    Serve m_serve;
    std::unique_ptr<httplib::ThreadPool> m_pool;
    int m_epoll = -1;
    int m_wake = -1;
    mutable std::mutex m_mutex;
    std::unordered_map<int, Waiting> m_waiting;
    std::multimap<Clock::time_point, int> m_byDue;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace standin
