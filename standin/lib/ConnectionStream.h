#pragma once

#include "ChunkedBodyEnd.h"
#include "HeaderLines.h"

#include <QtGlobal>
#include <chrono>
#include <httplib.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// One client connection as the HTTP server reads and writes it. Unlike a plain socket stream, its
// reads end at a deadline however slowly the client trickles bytes in, and a body can be capped
// at a number of bytes whatever length the client announced (or none, when chunked).
class ConnectionStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    // `buffered`: bytes of the connection already read from the socket (by the waiting room), to
    // be read first.
    ConnectionStream(int fd, std::chrono::milliseconds writeTimeout, std::string buffered = {});

    // Reads fail once `deadline` has passed.
    void setDeadline(Clock::time_point deadline) { m_deadline = deadline; }
    // Starts a new request: reads fail once maxBytes more bytes have been handed out (negative for
    // no cap), and its head is followed line by line until its body is framed.
    void capReads(qint64 maxBytes);
    // The request has no body: reads report its end, and the bytes after it stay for the next one.
    void endBodyHere();
    // The request's body is `length` bytes, or chunks within maxBytes on the wire: reads report its
    // end there, and the bytes after it stay for the next request.
    void bodyOfLength(qint64 length);
    void chunkedBody(qint64 maxBytes);
    // Whether the request's body was read to its end (or it has none). False while its framing
    // is not known: a request refused before its headers were judged.
    bool bodyEnded() const;
    // Whether the request got as far as its body's framing being known.
    bool bodyFramed() const { return m_body != Body::Unknown; }
    // Whether a line of the request's head was malformed in a way the HTTP library passes over
    // (see HeaderLines): what it read as the request is not what the client sent.
    bool headMalformed() const { return m_head.malformed(); }
    // Reads what is left of the body (one its route did not take) and drops it, within the
    // body's cap and deadline; whether it reached the body's end, so that the connection can
    // carry the client's next request.
    bool discardBody();
    // From `from` on, the client must have sent on average bytesPerSecond since then, or reads
    // fail: a client that trickles a byte a second loses its worker soon after `from`, not at a
    // deadline sized for its whole announced body. Bytes already buffered count as sent. Zero for
    // no such floor.
    void requireRate(qint64 bytesPerSecond, Clock::time_point from);
    // Whether a read failed at the cap or the deadline: the rest of the request was never read,
    // so the connection cannot carry another one.
    bool cutShort() const { return m_cutShort; }
    // Reads ahead until the request's head is buffered (its empty line, maxBytes, or `until`), so
    // that its lines can be judged before httplib parses them: a "Range" line longer than
    // maxRangeLine is renamed, and the reply comes whole. httplib parses every range of the header
    // with regular expressions before any handler runs, some megabytes for a few thousand ranges.
    void bufferHead(qint64 maxBytes, Clock::time_point until, size_t maxRangeLine);
    // Bytes the client sent that are read from the socket but not yet handed out (a pipelined
    // next request): the connection can wait elsewhere only with them.
    std::string_view buffered() const { return {m_buffer.data() + m_offset, m_size - m_offset}; }
    std::string takeBuffered();
    // Whether every byte of the request since its head was buffered is still at hand (nothing
    // beyond it read from the socket), so that the request can be put back whole (takeRequest).
    bool requestAtHand() const { return m_requestAtHand; }
    // The request from its head's first byte on, and what is buffered after it.
    std::string takeRequest();
    // Writes are dropped (reported as sent) from now on: the reply of a request put back unread.
    void muteWrites() { m_muted = true; }
    // Waits until a byte is there to read (or the peer closed) up to `until`.
    bool waitReadable(Clock::time_point until) const;
    // Reads and drops what the client still sends, up to maxBytes or `until`, so that closing the
    // socket does not reset the connection before the client has read the reply.
    void drain(qint64 maxBytes, Clock::time_point until);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_fd; }

private:
    // The time by which more bytes must have come: the deadline, or sooner under the rate floor.
    Clock::time_point readDue() const;
    void setCap(qint64 maxBytes, bool endAtCap);

    int m_fd;
    std::chrono::milliseconds m_writeTimeout;
    Clock::time_point m_deadline = Clock::time_point::max();
    qint64 m_readsLeft = -1;
    bool m_endAtCap = false;
    enum class Body { Unknown, None, Length, Chunked };
    Body m_body = Body::Unknown;
    std::optional<ChunkedBodyEnd> m_chunks;
    HeaderLines m_head;
    bool m_cutShort = false;
    qint64 m_rate = 0;
    Clock::time_point m_rateFrom;
    qint64 m_rateBytes = 0;
    std::vector<char> m_buffer;
    size_t m_offset = 0;
    size_t m_size = 0;
    bool m_requestAtHand = false;
    bool m_muted = false;
};

} // namespace standin
