#include "ConnectionScheduler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <httplib.h>
#include <string_view>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace standin {

namespace {

// Whether the bytes hold a whole request head: its empty line, after CRLF or bare LF lines.
bool headEnds(std::string_view bytes) {
    return bytes.find("\n\r\n") != std::string_view::npos || bytes.find("\n\n") != std::string_view::npos;
}

void closeSocket(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace

ConnectionScheduler::ConnectionScheduler(Limits limits, Serve serve)
    : m_limits(limits), m_serve(std::move(serve)),
      m_pool(std::make_unique<httplib::ThreadPool>(size_t(std::max(1, limits.workers)))),
      m_epoll(::epoll_create1(EPOLL_CLOEXEC)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_wake;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    m_thread = std::thread([this] { run(); });
}

ConnectionScheduler::~ConnectionScheduler() {
    shutdown();
    ::close(m_epoll);
    ::close(m_wake);
}

void ConnectionScheduler::wait(int fd, int served) {
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
        closeSocket(fd);
        return;
    }
    if (int(m_waiting.size()) >= std::max(1, m_limits.maxWaiting)) {
        // Full: the longest waiter goes, so that the newest client (perhaps the program itself)
        // always gets its turn.
        const int oldest = m_byDue.begin()->second;
        forget(oldest);
        closeSocket(oldest);
    }
    const auto due = Clock::now() + (served == 0 ? m_limits.firstRequestWait : m_limits.keepAliveWait);
    Waiting waiting;
    waiting.served = served;
    waiting.due = m_byDue.emplace(due, fd);
    m_waiting[fd] = waiting;
    // Edge-triggered: a partial head wakes the room again only when more bytes come. A socket
    // that already has bytes reports them once on being added.
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.fd = fd;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        forget(fd);
        closeSocket(fd);
        return;
    }
    // The room may sleep until a later due time than this one.
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
}

void ConnectionScheduler::forget(int fd) {
    const auto found = m_waiting.find(fd);
    if (found == m_waiting.end())
        return;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_byDue.erase(found->second.due);
    m_waiting.erase(found);
}

int ConnectionScheduler::waiting() const {
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

void ConnectionScheduler::run() {
    std::vector<epoll_event> events(256);
    for (;;) {
        int timeoutMs = 1000;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            if (!m_byDue.empty()) {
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
            if (fd == m_wake) {
                uint64_t value = 0;
                [[maybe_unused]] auto read = ::read(m_wake, &value, sizeof value);
                continue;
            }
            onReadable(fd, events[size_t(i)].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR));
        }
        closeExpired();
    }
}

void ConnectionScheduler::onReadable(int fd, bool hungUp) {
    thread_local std::vector<char> scratch;
    scratch.resize(size_t(std::max<qint64>(1024, m_limits.maxHeadBytes)));
    std::unique_lock lock(m_mutex);
    const auto found = m_waiting.find(fd);
    if (found == m_waiting.end())
        return; // closed while this event was on its way
    // A peek: the worker's stream reads the head again from the socket.
    const ssize_t got = ::recv(fd, scratch.data(), scratch.size(), MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (got <= 0) {
        forget(fd);
        closeSocket(fd);
        return;
    }
    // A whole head, one too long to be one (the worker refuses it), or a client that will send
    // no more (the worker answers what came).
    if (headEnds(std::string_view(scratch.data(), size_t(got))) || got >= qint64(scratch.size()) || hungUp) {
        const int served = found->second.served;
        forget(fd);
        lock.unlock();
        m_pool->enqueue([this, fd, served] { m_serve(fd, served); });
        return;
    }
    if (!found->second.started) {
        // The head's first bytes: the rest must follow within the head's own limit.
        found->second.started = true;
        m_byDue.erase(found->second.due);
        found->second.due = m_byDue.emplace(Clock::now() + m_limits.headWait, fd);
    }
}

void ConnectionScheduler::closeExpired() {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    while (!m_byDue.empty() && m_byDue.begin()->first <= now) {
        const int fd = m_byDue.begin()->second;
        forget(fd);
        closeSocket(fd);
    }
}

void ConnectionScheduler::shutdown() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
        const uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
    }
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
    m_pool->shutdown();
}

} // namespace standin
