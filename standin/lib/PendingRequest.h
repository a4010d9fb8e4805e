#pragma once

#include "ChunkedBodyEnd.h"

#include <QtGlobal>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The bytes of a connection's next request as they arrive, before a worker takes it, and whether
// enough of it is there for a worker: its whole head and, for a body within the bound it is given
// (a small one, or one a worker admitted and put back), all of that body. A client that sends its
// request slowly, or half of its next one after a reply, then costs a descriptor and its bytes
// rather than a worker (ConnectionScheduler). Only the framing is read
// here; whatever is in doubt (a malformed line, two framings, an unreadable length) is ready at
// once, for a worker to judge and refuse.
class PendingRequest {
public:
    enum class Phase {
        Idle,  // nothing yet
        Head,  // part of a head
        Body,  // a whole head, and part of its body
        Ready, // a worker's to serve
    };

    // A head of maxHeadBytes without its end is ready (to be refused); bodies of up to maxBodyBytes
    // on the wire are awaited whole, larger ones and those whose client waits for "100 Continue"
    // are ready with their head, for a worker to admit before it reads them.
    PendingRequest(qint64 maxHeadBytes, qint64 maxBodyBytes, std::string bytes = {});

    Phase phase() const { return m_phase; }
    // How many more bytes it may take before it is ready (0 once it is).
    size_t wanted() const;
    void append(const char* data, size_t n);
    size_t size() const { return m_bytes.size(); }
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    // The bytes, for a worker's connection to read first; the request is then empty.
    std::string take();

private:
    void judge(size_t from);
    void judgeHead(std::string_view head);
    void followBody();

    qint64 m_maxHeadBytes;
    qint64 m_maxBodyBytes;
    std::string m_bytes;
    Phase m_phase = Phase::Idle;
    size_t m_headEnd = 0;  // the body's first byte, once the head is whole
    size_t m_needed = 0;   // head and body, for a body of a known length
    size_t m_followed = 0; // bytes of a chunked body taken by m_chunks
    std::optional<ChunkedBodyEnd> m_chunks;
};

// A Content-Length value: digits only (no sign, no inner spaces), within qint64; spaces and tabs
// around them are passed over.
std::optional<qint64> parseContentLength(std::string_view value);

} // namespace standin
