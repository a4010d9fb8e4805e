#pragma once

#include "PendingRequest.h"

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace httplib {
class ThreadPool;
}

namespace standin {

// Hands connections to the workers only once a request has arrived: its head and, for a small
// body, that body too (PendingRequest). A connection that sends nothing, idles between requests,
// or sends its request slowly waits in one epoll set instead of holding a worker, so a thousand such
// clients cost file descriptors and the bytes they sent rather than the workers everyone else
// needs. The waiting room is bounded in connections and in bytes: beyond either, the connection
// that has waited longest is closed.
class ConnectionScheduler {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        int workers = 64;
        int maxWaiting = 4096;
        std::chrono::milliseconds firstRequestWait{5000}; // after accept, for the first byte
        std::chrono::milliseconds keepAliveWait{5000};    // between requests
        std::chrono::milliseconds headWait{5000};         // from the first byte to the head's end
        // From the head's end to its body's: bodyTime plus the body's bound at bodyBytesPerSecond.
        std::chrono::milliseconds bodyTime{5000};
        qint64 bodyBytesPerSecond = 256 * 1024;
        qint64 maxHeadBytes = 64 * 1024;           // a head this long goes to a worker to refuse
        qint64 maxBodyBytes = 64 * 1024;           // bodies awaited here unasked; larger ones a worker's
        qint64 maxWaitingBytes = 64 * 1024 * 1024; // bytes held for all waiting connections
    };
    // Serves the connection on a worker; `served` is how many requests it has carried, `buffered`
    // the bytes of its next request read so far, `bodyAwaited` whether that request will get no
    // more by waiting (it waited for its body once, or its client sends no more), so that it is
    // not put back again. The callee owns the socket: it closes it or gives it back with wait().
    using Serve = std::function<void(int fd, int served, std::string buffered, bool bodyAwaited)>;

    ConnectionScheduler(Limits limits, Serve serve);
    ~ConnectionScheduler();
    ConnectionScheduler(const ConnectionScheduler&) = delete;
    ConnectionScheduler& operator=(const ConnectionScheduler&) = delete;

    // Takes the socket until its next request is in (then a worker serves it), or until it waits
    // too long (then it is closed). `buffered`: bytes of that request a worker read already;
    // `bodyBytes`: the bound of a body a worker admitted and put back to wait for (0: none).
    void wait(int fd, int served, std::string buffered = {}, qint64 bodyBytes = 0);
    // Closes every waiting connection, then lets the workers finish what they serve.
    void shutdown();

    // Connections waiting now (for tests and benchmarks).
    int waiting() const;

private:
    struct Waiting {
        int served = 0;
        bool bodyAwaited = false;
        PendingRequest request;
        PendingRequest::Phase phase = PendingRequest::Phase::Idle; // the one `due` was set for
        std::multimap<Clock::time_point, int>::iterator due;
    };

    void run();
    void onReadable(int fd);
    void closeExpired();
    // How long a connection may wait in the phase its request has reached.
    std::chrono::milliseconds allowed(const Waiting& waiting) const;
    // Closes the longest waiters until the room has space for `connections` more and holds no
    // more than its bytes (the caller holds m_mutex).
    void makeRoom(int connections);
    // Removes fd from the room (the caller holds m_mutex); it then belongs to the caller.
    void forget(int fd);
    // Hands the connection and its request's bytes to a worker.
    void serve(int fd, int served, std::string bytes, bool bodyAwaited);

    Limits m_limits;
    Serve m_serve;
    std::unique_ptr<httplib::ThreadPool> m_pool;
    int m_epoll = -1;
    int m_wake = -1;
    mutable std::mutex m_mutex;
    std::unordered_map<int, Waiting> m_waiting;
    std::multimap<Clock::time_point, int> m_byDue;
    qint64 m_bytes = 0; // held by the waiting requests
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace standin
