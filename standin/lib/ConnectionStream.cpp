/*
 * Wraps one client socket as an httplib stream: a byte buffer with a read offset feeds every read,
 * and `read` refills it only when it is empty. Each read is bounded three ways: by a byte cap
 * (`setCap` via the framing setters), by a chunk parser that finds where a chunked body ends, and
 * by a deadline that a rate floor can bring forward. `capReads` starts a request and must come
 * before the framing call (`endBodyHere`, `bodyOfLength` or `chunkedBody`). Until that framing
 * call, every byte handed out also passes through `m_head`. `bufferHead` reads ahead so the head
 * can be edited in place, and `takeRequest` can hand it back whole while `m_requestAtHand` holds.
 */
#include "ConnectionStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <string_view>
#include <strings.h>
#include <sys/socket.h>

namespace standin {

namespace {

// Milliseconds until `until`, for poll(): 0 once it has passed, capped so that a far deadline
// does not overflow.
int msUntil(ConnectionStream::Clock::time_point until) {
    const auto now = ConnectionStream::Clock::now();
    if (until <= now)
        return 0;
    // The +1 keeps poll's whole-millisecond timeout from ending before `until`: 2.4 ms left gives
    // a count of 2, so 3 is passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    // The one-hour cap only shortens a single poll; waitFor polls again until the deadline is
    // reached.
    return int(std::min<long long>(left, 60 * 60 * 1000));
}

bool waitFor(int fd, short events, ConnectionStream::Clock::time_point until) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, msUntil(until));
        // A positive count includes hang-up and error events, so a closed peer counts as readable
        // and the next recv reports it.
        if (rc > 0)
            return true;
        if (rc == 0) {
            if (ConnectionStream::Clock::now() >= until)
                return false;
            continue; // woke early: wait out the rest
        }
        // EINTR retries with the time that is left; any other poll error ends the wait as a
        // failure.
        if (errno != EINTR)
            return false;
    }
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    // For a family other than IPv4 or IPv6, ip is set to an empty string and port is left
    // untouched.
    ip = text;
}

} // namespace

// The buffer holds at least 16 KiB, or all of `buffered` if that is larger, so the first refill
// has room; the read offset starts at 0.
ConnectionStream::ConnectionStream(int fd, std::chrono::milliseconds writeTimeout, std::string buffered)
    : m_fd(fd), m_writeTimeout(writeTimeout), m_buffer(std::max<size_t>(16 * 1024, buffered.size())),
      m_size(buffered.size()) {
    std::copy(buffered.begin(), buffered.end(), m_buffer.begin());
}

std::string ConnectionStream::takeBuffered() {
    std::string bytes(buffered());
    m_offset = m_size = 0;
    return bytes;
}

std::string ConnectionStream::takeRequest() {
    // Rewinding to 0 first puts back the head bytes already handed out, which bufferHead moved to
    // the front of the buffer.
    m_offset = 0;
    return takeBuffered();
}

void ConnectionStream::setCap(qint64 maxBytes, bool endAtCap) {
    m_readsLeft = maxBytes;
    m_endAtCap = endAtCap;
    // Any chunk parser from an earlier request is dropped; only chunkedBody creates a new one.
    m_chunks.reset();
}

void ConnectionStream::capReads(qint64 maxBytes) {
    setCap(maxBytes, false);
    m_body = Body::Unknown;
    m_head = HeaderLines();
}

void ConnectionStream::endBodyHere() {
    setCap(0, true);
    m_body = Body::None;
}

void ConnectionStream::bodyOfLength(qint64 length) {
    // A negative length becomes 0, so the body has already ended and the next read returns 0.
    setCap(std::max<qint64>(0, length), true);
    m_body = Body::Length;
}

void ConnectionStream::chunkedBody(qint64 maxBytes) {
    setCap(maxBytes, false);
    m_body = Body::Chunked;
    m_chunks.emplace();
}

bool ConnectionStream::bodyEnded() const {
    switch (m_body) {
    case Body::None:
        return true;
    case Body::Length:
        return m_readsLeft == 0;
    case Body::Chunked:
        return m_chunks->state() == ChunkedBodyEnd::State::Ended;
    case Body::Unknown:
        break;
    }
    return false;
}

bool ConnectionStream::discardBody() {
    char sink[16 * 1024];
    // An Unknown body has no end to reach, so nothing is read; the loop also stops at a cut-short
    // read, end of stream or a socket error.
    while (!bodyEnded() && m_body != Body::Unknown && !m_cutShort) {
        if (read(sink, sizeof sink) <= 0)
            break;
    }
    return bodyEnded();
}

void ConnectionStream::requireRate(qint64 bytesPerSecond, Clock::time_point from) {
    m_rate = std::max<qint64>(0, bytesPerSecond);
    m_rateFrom = from;
    // Bytes buffered but not yet handed out count as already received.
    m_rateBytes = qint64(m_size - m_offset);
}

ConnectionStream::Clock::time_point ConnectionStream::readDue() const {
    if (m_rate <= 0)
        return m_deadline;
    const auto allowed = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(m_rateBytes) / double(m_rate)));
    return std::min(m_deadline, m_rateFrom + allowed);
}

bool ConnectionStream::waitReadable(Clock::time_point until) const {
    // Buffered bytes make the stream readable at once, without polling the socket.
    return m_offset < m_size || waitFor(m_fd, POLLIN, until);
}

bool ConnectionStream::is_readable() const {
    return waitReadable(readDue());
}

bool ConnectionStream::is_writable() const {
    return waitFor(m_fd, POLLOUT, Clock::now() + m_writeTimeout);
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    for (;;) {
        if (m_chunks && m_chunks->state() == ChunkedBodyEnd::State::Ended)
            return 0;
        // A cap of 0 is the end of a body of known length or no body (return 0), or an overrun
        // otherwise (fail and mark the connection cut short).
        if (m_readsLeft == 0 && size > 0) {
            if (m_endAtCap)
                return 0;
            m_cutShort = true;
            return -1;
        }
        if (m_readsLeft > 0)
            size = size_t(std::min<qint64>(qint64(size), m_readsLeft));
        if (m_offset == m_size) {
            if (!waitFor(m_fd, POLLIN, readDue())) {
                m_cutShort = true;
                return -1;
            }
            ssize_t got;
            do
                got = ::recv(m_fd, m_buffer.data(), m_buffer.size(), 0);
            while (got < 0 && errno == EINTR);
            // A return of 0 means the peer closed and is passed on as end of stream; a negative
            // value is a recv error.
            if (got <= 0)
                return got;
            m_offset = 0;
            m_size = size_t(got);
            m_rateBytes += got;
            m_requestAtHand = false;
        }
        size_t n = std::min(size, m_size - m_offset);
        if (m_chunks && n > 0) {
            const ChunkedBodyEnd::Run run = m_chunks->take(m_buffer.data() + m_offset, n);
            if (run.bytes == 0) {
                if (m_chunks->state() == ChunkedBodyEnd::State::Ended)
                    return 0;
                // Framed wrongly: the rest cannot be told from a next request.
                m_cutShort = true;
                return -1;
            }
            // Bytes taken by the parser but not shown (chunk sizes and line ends) are consumed and
            // counted against the cap, but never copied out; the loop then looks for shown bytes.
            if (!run.shown) {
                m_offset += run.bytes;
                if (m_readsLeft > 0)
                    m_readsLeft -= qint64(run.bytes);
                continue;
            }
            n = run.bytes;
        }
        if (m_body == Body::Unknown)
            for (size_t i = 0; i < n; ++i)
                m_head.take(m_buffer[m_offset + i]);
        std::copy_n(m_buffer.data() + m_offset, n, ptr);
        m_offset += n;
        if (m_readsLeft > 0)
            m_readsLeft -= qint64(n);
        return ssize_t(n);
    }
}

void ConnectionStream::bufferHead(qint64 maxBytes, Clock::time_point until, size_t maxRangeLine) {
    // The unread bytes to the front, then more until the head's end is among them.
    std::copy(m_buffer.begin() + qint64(m_offset), m_buffer.begin() + qint64(m_size), m_buffer.begin());
    m_size -= m_offset;
    m_offset = 0;
    const auto headEnd = [this]() -> size_t {
        const std::string_view bytes(m_buffer.data(), m_size);
        // The head ends at the first empty line, with or without CR; the end is the index just
        // past it. For "GET / HTTP/1.1\r\n\r\n" the "\n\r\n" is at 15, so the end is 18.
        const size_t crlf = bytes.find("\n\r\n");
        const size_t lf = bytes.find("\n\n");
        return std::min(crlf == std::string_view::npos ? crlf : crlf + 3,
                        lf == std::string_view::npos ? lf : lf + 2);
    };
    size_t end = headEnd();
    while (end == std::string_view::npos && qint64(m_size) < maxBytes) {
        // The buffer grows by 16 KiB whenever less than 4 KiB is free, so each recv has room.
        if (m_buffer.size() - m_size < 4096)
            m_buffer.resize(m_buffer.size() + 16 * 1024);
        if (!waitFor(m_fd, POLLIN, until))
            break;
        ssize_t got;
        do
            got = ::recv(m_fd, m_buffer.data() + m_size, m_buffer.size() - m_size, 0);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            break;
        m_size += size_t(got);
        m_rateBytes += got;
        end = headEnd();
    }
    m_requestAtHand = true;
    // With no empty line found, the whole buffer is scanned as the head.
    end = std::min(end, m_size);
    for (size_t line = 0; line < end;) {
        const size_t next = std::min(end, std::string_view(m_buffer.data(), end).find('\n', line));
        // The line length includes a trailing CR. The check that it is at least 6 keeps
        // strncasecmp within the line.
        if (next - line > maxRangeLine && next - line >= 6 &&
            ::strncasecmp(m_buffer.data() + line, "range:", 6) == 0)
            m_buffer[line] = 'X'; // "Xange": a header of no meaning
        line = next + 1;
    }
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (m_muted)
        return ssize_t(size);
    if (!waitFor(m_fd, POLLOUT, Clock::now() + m_writeTimeout))
        return -1;
    ssize_t sent;
    do
        sent = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent;
}

void ConnectionStream::drain(qint64 maxBytes, Clock::time_point until) {
    char sink[16 * 1024];
    // Buffered bytes count toward maxBytes and are dropped first: with 64 KiB allowed and 10 KiB
    // buffered, at most 54 KiB more is read.
    maxBytes -= qint64(m_size - m_offset);
    m_offset = m_size = 0;
    while (maxBytes > 0 && waitFor(m_fd, POLLIN, until)) {
        const ssize_t got = ::recv(m_fd, sink, sizeof sink, 0);
        if (got <= 0)
            return;
        maxBytes -= got;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    // If getpeername fails, ip and port keep the values the caller passed in.
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        addressOf(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        addressOf(address, ip, port);
}

} // namespace standin
