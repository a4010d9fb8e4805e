/*
 * Holds idle and partly sent connections on one epoll thread and passes each one to a thread-pool
 * worker once its request has arrived. `wait` registers a socket; `run` waits on epoll,
 * `onReadable` reads into the connection's `PendingRequest`, and `closeExpired` drops connections
 * past their deadline. Three structures are kept in step under `m_mutex`: `m_waiting` holds the
 * state, `m_byDue` orders sockets by deadline, and `m_bytes` totals the buffered bytes. `forget`
 * updates all three together. Ownership of a socket passes to whoever takes it out of the room: a
 * worker, or the code that closes it.
 */
#include "ConnectionScheduler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <httplib.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace standin {

namespace {

// Shuts the socket down before closing it, so the peer sees the connection end.
void closeSocket(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace

// The pool has at least one worker. The wake eventfd is registered without edge triggering, so
// each write wakes `run` until it is read.
ConnectionScheduler::ConnectionScheduler(Limits limits, Serve serve)
    : m_limits(limits), m_serve(std::move(serve)),
      m_pool(std::make_unique<httplib::ThreadPool>(size_t(std::max(1, limits.workers)))),
      m_epoll(::epoll_create1(EPOLL_CLOEXEC)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_wake;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    // The epoll thread starts only after the epoll set and eventfd exist.
    m_thread = std::thread([this] { run(); });
}

ConnectionScheduler::~ConnectionScheduler() {
    // `shutdown` joins the epoll thread before the descriptors it waits on are closed.
    shutdown();
    ::close(m_epoll);
    ::close(m_wake);
}

void ConnectionScheduler::wait(int fd, int served, std::string buffered, qint64 bodyBytes) {
    std::unique_lock lock(m_mutex);
    // After shutdown, a socket handed back is closed at once, since its caller gave up ownership.
    if (m_stopping) {
        closeSocket(fd);
        return;
    }
    // A worker that admitted a body larger than `maxBodyBytes` raises the bound to `bodyBytes`.
    // `bodyAwaited` is then true, so this request is not put back to wait a second time.
    Waiting waiting{served, bodyBytes > 0,
                    PendingRequest(m_limits.maxHeadBytes, std::max(m_limits.maxBodyBytes, bodyBytes),
                                   std::move(buffered)),
                    PendingRequest::Phase::Idle, m_byDue.end()};
    // Bytes a worker already read may hold a whole request. It is served without joining the room.
    if (waiting.request.phase() == PendingRequest::Phase::Ready) {
        lock.unlock();
        serve(fd, served, waiting.request.take(), waiting.bodyAwaited);
        return;
    }
    // Full: the longest waiters go, so that the newest client (perhaps the program itself) always
    // gets its turn.
    makeRoom(1);
    // Records the phase the deadline is set for, so `onReadable` can tell when the phase changes.
    waiting.phase = waiting.request.phase();
    waiting.due = m_byDue.emplace(Clock::now() + allowed(waiting), fd);
    m_bytes += qint64(waiting.request.size());
    m_waiting.insert_or_assign(fd, std::move(waiting));
    // Edge-triggered: a partial request wakes the room again only when more bytes come. A socket
    // that already has bytes reports them once on being added.
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.fd = fd;
    // If the socket cannot be added to epoll, `forget` undoes the bookkeeping. The `EPOLL_CTL_DEL`
    // inside it simply fails for this socket.
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        forget(fd);
        closeSocket(fd);
        return;
    }
    // The bytes just counted may push the total past `maxWaitingBytes`.
    makeRoom(0);
    // The room may sleep until a later due time than this one.
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
}

// For a body: `bodyTime` plus the time to send the body's bound at `bodyBytesPerSecond`. With the
// defaults, 65536 * 1000 / 262144 = 250 ms, for 5250 ms in all. The `max(1, ...)` guards against
// division by zero.
std::chrono::milliseconds ConnectionScheduler::allowed(const Waiting& waiting) const {
    switch (waiting.phase) {
    case PendingRequest::Phase::Idle:
        // A connection that has carried no request yet gets `firstRequestWait`.
        return waiting.served == 0 ? m_limits.firstRequestWait : m_limits.keepAliveWait;
    case PendingRequest::Phase::Head:
    case PendingRequest::Phase::Ready:
        break;
    case PendingRequest::Phase::Body:
        return m_limits.bodyTime +
               std::chrono::milliseconds(waiting.request.maxBodyBytes() * 1000 /
                                         std::max<qint64>(1, m_limits.bodyBytesPerSecond));
    }
    return m_limits.headWait;
}

void ConnectionScheduler::serve(int fd, int served, std::string bytes, bool bodyAwaited) {
    // The task owns the request's bytes. The socket passes to `m_serve` on a pool worker.
    m_pool->enqueue([this, fd, served, bodyAwaited, bytes = std::move(bytes)]() mutable {
        m_serve(fd, served, std::move(bytes), bodyAwaited);
    });
}

void ConnectionScheduler::makeRoom(int connections) {
    // Closes sockets with the earliest deadline first. A count of 1 leaves space for the
    // connection about to be added.
    while (!m_byDue.empty() && int(m_waiting.size()) + connections > std::max(1, m_limits.maxWaiting)) {
        const int oldest = m_byDue.begin()->second;
        forget(oldest);
        closeSocket(oldest);
    }
    // Beyond the bytes, the longest waiters of those that hold some.
    for (auto next = m_byDue.begin(); m_bytes > m_limits.maxWaitingBytes && next != m_byDue.end();) {
        // The iterator moves on before `forget` erases this entry, because erasing it would
        // invalidate the iterator.
        const int fd = (next++)->second;
        // Connections that buffered nothing are skipped, since closing them frees no bytes.
        if (m_waiting.at(fd).request.size() > 0) {
            forget(fd);
            closeSocket(fd);
        }
    }
}

void ConnectionScheduler::forget(int fd) {
    const auto found = m_waiting.find(fd);
    // A socket not in the room is left alone.
    if (found == m_waiting.end())
        return;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_byDue.erase(found->second.due);
    m_bytes -= qint64(found->second.request.size());
    m_waiting.erase(found);
}

int ConnectionScheduler::waiting() const {
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

void ConnectionScheduler::run() {
    // At most 256 events per wait; any more are reported by the next `epoll_wait`.
    std::vector<epoll_event> events(256);
    for (;;) {
        // Waits at most a second, so `closeExpired` runs at least that often.
        int timeoutMs = 1000;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            if (!m_byDue.empty()) {
                // Adding 1 ms rounds up. With 2.4 ms left the wait is 3 ms, so it does not wake
                // just before the deadline and loop without closing anything.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      m_byDue.begin()->first - Clock::now())
                                      .count() +
                                  1;
                timeoutMs = int(std::clamp<long long>(left, 0, 1000));
            }
        }
        const int count = ::epoll_wait(m_epoll, events.data(), int(events.size()), timeoutMs);
        for (int i = 0; i < count; ++i) {
            const int fd = events[size_t(i)].data.fd;
            // Reading the eventfd resets its counter. Without it, the level-triggered wake would
            // fire again on every wait.
            if (fd == m_wake) {
                uint64_t value = 0;
                [[maybe_unused]] auto read = ::read(m_wake, &value, sizeof value);
                continue;
            }
            onReadable(fd);
        }
        closeExpired();
    }
}

void ConnectionScheduler::onReadable(int fd) {
    // Only the epoll thread reads here; `thread_local` keeps the 64 KiB buffer from being
    // allocated on every event.
    thread_local std::vector<char> scratch(64 * 1024);
    std::unique_lock lock(m_mutex);
    const auto found = m_waiting.find(fd);
    if (found == m_waiting.end())
        return; // closed while this event was on its way
    Waiting& waiting = found->second;
    // Edge-triggered: everything there is read, unless the request is whole before that (the rest
    // is the worker's to read).
    bool ended = false;
    while (waiting.request.phase() != PendingRequest::Phase::Ready) {
        // Reads no more than the request still `wanted()`, so bytes beyond it stay in the socket.
        const ssize_t got =
            ::recv(fd, scratch.data(), std::min(scratch.size(), waiting.request.wanted()), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Zero means the peer closed. Any other error is treated as an end as well.
        if (got <= 0) {
            ended = true;
            break;
        }
        waiting.request.append(scratch.data(), size_t(got));
        m_bytes += got;
    }
    const PendingRequest::Phase phase = waiting.request.phase();
    // A connection that closed before sending any of a request has nothing to serve and is closed.
    if (ended && phase == PendingRequest::Phase::Idle) {
        forget(fd);
        closeSocket(fd);
        return;
    }
    // A whole request, or part of one whose client will send no more (the worker answers what came).
    if (phase == PendingRequest::Phase::Ready || ended) {
        const int served = waiting.served;
        // A client that has stopped sending counts as body-awaited, so the worker does not put it
        // back to wait.
        const bool bodyAwaited = waiting.bodyAwaited || ended;
        // The bytes are subtracted here, while `size()` still counts them, before `take()` moves
        // them out.
        m_bytes -= qint64(waiting.request.size());
        std::string bytes = waiting.request.take();
        forget(fd);
        lock.unlock();
        serve(fd, served, std::move(bytes), bodyAwaited);
        return;
    }
    // A new phase gets a fresh deadline of its own.
    if (phase != waiting.phase) {
        // The head's first bytes, or its end before a small body: each has its own time.
        m_byDue.erase(waiting.due);
        waiting.phase = phase;
        waiting.due = m_byDue.emplace(Clock::now() + allowed(waiting), fd);
    }
    // The bytes just read may exceed the room's byte limit.
    makeRoom(0);
}

void ConnectionScheduler::closeExpired() {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    // `m_byDue` is ordered by deadline, so the loop stops at the first one still in the future.
    while (!m_byDue.empty() && m_byDue.begin()->first <= now) {
        const int fd = m_byDue.begin()->second;
        forget(fd);
        closeSocket(fd);
    }
}

void ConnectionScheduler::shutdown() {
    {
        std::lock_guard lock(m_mutex);
        // A second call returns at once, so the destructor can call this after an explicit
        // shutdown.
        if (m_stopping)
            return;
        m_stopping = true;
        const uint64_t one = 1;
        // The flag is set and the wake written under the lock, so `run` sees `m_stopping` on its
        // next pass.
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
    }
    // The epoll thread is joined first, so it no longer touches the sockets closed below.
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard lock(m_mutex);
        while (!m_waiting.empty()) {
            const int fd = m_waiting.begin()->first;
            forget(fd);
            closeSocket(fd);
        }
    }
    // The pool is shut down last, after every waiting connection has been closed.
    m_pool->shutdown();
}

} // namespace standin
