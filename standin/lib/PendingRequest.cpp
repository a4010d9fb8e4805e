#include "PendingRequest.h"

#include <algorithm>
#include <limits>

namespace standin {

namespace {

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool sameName(std::string_view name, std::string_view lowerCase) {
    return name.size() == lowerCase.size() &&
           std::equal(name.begin(), name.end(), lowerCase.begin(), [](char c, char lower) {
               return (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) == lower;
           });
}

} // namespace

std::optional<qint64> parseContentLength(std::string_view value) {
    value = trimmed(value);
    if (value.empty())
        return std::nullopt;
    qint64 length = 0;
    for (const char c : value) {
        if (c < '0' || c > '9' || length > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::nullopt;
        length = length * 10 + (c - '0');
    }
    return length;
}

PendingRequest::PendingRequest(qint64 maxHeadBytes, qint64 maxBodyBytes, std::string bytes)
    : m_maxHeadBytes(std::max<qint64>(1, maxHeadBytes)), m_maxBodyBytes(std::max<qint64>(0, maxBodyBytes)),
      m_bytes(std::move(bytes)) {
    judge(0);
}

size_t PendingRequest::wanted() const {
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Head:
        return size_t(m_maxHeadBytes) - m_bytes.size();
    case Phase::Body:
        return (m_chunks ? m_headEnd + size_t(m_maxBodyBytes) : m_needed) - m_bytes.size();
    case Phase::Ready:
        break;
    }
    return 0;
}

void PendingRequest::append(const char* data, size_t n) {
    const size_t from = m_bytes.size();
    m_bytes.append(data, n);
    judge(from);
}

std::string PendingRequest::take() {
    std::string bytes = std::move(m_bytes);
    *this = PendingRequest(m_maxHeadBytes, m_maxBodyBytes);
    return bytes;
}

void PendingRequest::judge(size_t from) {
    if (m_phase == Phase::Ready || m_bytes.empty())
        return;
    if (m_phase == Phase::Body) {
        if (m_chunks)
            followBody();
        else if (m_bytes.size() >= m_needed)
            m_phase = Phase::Ready;
        return;
    }
    // The head ends at its empty line, after CRLF or bare LF lines (the latter refused by a worker).
    const std::string_view bytes(m_bytes);
    const size_t start = from >= 2 ? from - 2 : 0;
    const size_t crlf = bytes.find("\n\r\n", start);
    const size_t lf = bytes.find("\n\n", start);
    const size_t end = std::min(crlf == std::string_view::npos ? crlf : crlf + 3,
                                lf == std::string_view::npos ? lf : lf + 2);
    if (end == std::string_view::npos) {
        m_phase = qint64(m_bytes.size()) >= m_maxHeadBytes ? Phase::Ready : Phase::Head;
        return;
    }
    m_headEnd = end;
    judgeHead(bytes.substr(0, end));
}

void PendingRequest::judgeHead(std::string_view head) {
    m_phase = Phase::Ready;
    int lengths = 0;
    int codings = 0;
    std::string_view length;
    std::string_view coding;
    bool expectsContinue = false;
    // Each line is looked at only as far as its first letter unless it may name the framing: a head
    // of thousands of lines costs the waiting room little more than finding its end.
    for (size_t at = head.find('\n') + 1; at < head.size();) {
        const size_t next = head.find('\n', at);
        if (next == at || head[next - 1] != '\r')
            return; // a bare line feed: refused by a worker
        const char first = char(head[at] | 0x20);
        const std::string_view line = head.substr(at, next - 1 - at);
        at = next + 1;
        if (first != 'c' && first != 't' && first != 'e')
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return; // refused by a worker
        const std::string_view name = line.substr(0, colon);
        if (sameName(name, "content-length")) {
            ++lengths;
            length = trimmed(line.substr(colon + 1));
        } else if (sameName(name, "transfer-encoding")) {
            ++codings;
            coding = trimmed(line.substr(colon + 1));
        } else if (sameName(name, "expect")) {
            // As the HTTP library compares it: only then does the client wait for the answer.
            expectsContinue = trimmed(line.substr(colon + 1)) == "100-continue";
        }
    }
    if (expectsContinue || lengths > 1 || codings > 1 || (lengths && codings))
        return;
    if (codings) {
        if (!sameName(coding, "chunked"))
            return;
        m_chunks.emplace();
        m_followed = m_headEnd;
        m_phase = Phase::Body;
        followBody();
        return;
    }
    if (lengths) {
        const auto bodyBytes = parseContentLength(length);
        if (!bodyBytes || *bodyBytes > m_maxBodyBytes)
            return;
        m_needed = m_headEnd + size_t(*bodyBytes);
        m_phase = m_bytes.size() >= m_needed ? Phase::Ready : Phase::Body;
    }
}

void PendingRequest::followBody() {
    while (m_followed < m_bytes.size() && m_chunks->state() == ChunkedBodyEnd::State::Reading)
        m_followed += m_chunks->take(m_bytes.data() + m_followed, m_bytes.size() - m_followed).bytes;
    if (m_chunks->state() != ChunkedBodyEnd::State::Reading ||
        m_followed - m_headEnd >= size_t(m_maxBodyBytes))
        m_phase = Phase::Ready;
}

} // namespace standin
