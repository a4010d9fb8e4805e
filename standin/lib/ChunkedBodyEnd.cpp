/*
 * Tracks chunked transfer framing byte by byte: size line, optional extension, CRLF, chunk data,
 * CRLF, repeated until a zero size, then optional trailer lines and a final CRLF. `take` returns
 * runs that are either all shown or all trailer, and the caller calls it again for the rest.
 * `takeByte` moves through `Part`s and sets `Malformed` on the first byte that breaks the framing;
 * that state is sticky.
 */
#include "ChunkedBodyEnd.h"

#include "HeaderLines.h"

#include <algorithm>

namespace standin {

namespace {
// A chunk's size in hex digits (up to 2^60 - 1) and its size line with extensions, or a trailer
// field's line: far beyond any real body, and the body's byte cap bounds what is read anyway.
constexpr int kMaxSizeDigits = 15;
// The bound for an extension line and for a trailer line.
constexpr size_t kMaxSizeLine = 4096;

// Returns -1 for any character that is not a hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

ChunkedBodyEnd::Run ChunkedBodyEnd::take(const char* data, size_t n) {
    Run run;
    if (n == 0 || m_state != State::Reading)
        return run;
    // Whether this run is shown is fixed by its first byte. The loop stops where that changes, so
    // the caller can treat the next run differently.
    run.shown = !inTrailer(data[0]);
    while (run.bytes < n && m_state == State::Reading) {
        if (m_part == Part::Data) {
            // A chunk's data is taken whole, however it is split between reads.
            const size_t chunk = size_t(std::min<uint64_t>(m_size, n - run.bytes));
            run.bytes += chunk;
            m_size -= chunk;
            if (m_size == 0)
                m_part = Part::DataReturn;
            continue;
        }
        if (inTrailer(data[run.bytes]) == run.shown)
            break;
        if (!takeByte(data[run.bytes])) {
            // `Malformed` is final: the loop stops, and every later `take` returns no bytes.
            m_state = State::Malformed;
            break;
        }
        ++run.bytes;
    }
    return run;
}

bool ChunkedBodyEnd::inTrailer(char c) const {
    // In `LastReturn`, a CR starts the body's final CRLF, which is shown. Any other byte starts a
    // trailer field, which is passed over.
    return m_part == Part::TrailerName || m_part == Part::TrailerValue || m_part == Part::TrailerLineFeed ||
           (m_part == Part::LastReturn && c != '\r');
}

bool ChunkedBodyEnd::takeByte(char c) {
    switch (m_part) {
    case Part::Size:
        if (const int digit = hexValue(c); digit >= 0) {
            // Fifteen hex digits make at most 60 bits, so `m_size * 16` cannot overflow 64 bits.
            if (++m_sizeDigits > kMaxSizeDigits)
                return false;
            m_size = m_size * 16 + uint64_t(digit);
            ++m_lineBytes;
            return true;
        }
        // A size line must begin with a digit: a blank, ';' or CR first is refused.
        if (m_sizeDigits == 0)
            return false;
        if (c == '\r') {
            m_part = Part::SizeLineFeed;
            return true;
        }
        if (c != ';' && c != ' ' && c != '\t')
            return false;
        m_part = Part::Extension;
        ++m_lineBytes;
        return true;
    case Part::Extension:
        if (c == '\r') {
            m_part = Part::SizeLineFeed;
            return true;
        }
        // A bare line feed inside an extension is refused.
        return c != '\n' && ++m_lineBytes <= kMaxSizeLine;
    case Part::SizeLineFeed:
        if (c != '\n')
            return false;
        // A zero size marks the last chunk. "0\r\n" leads to `LastReturn`; "a\r\n" leads to 10
        // data bytes.
        m_part = m_size == 0 ? Part::LastReturn : Part::Data;
        m_sizeDigits = 0;
        m_lineBytes = 0;
        return true;
    case Part::Data: // taken in runs by take()
        return false;
    case Part::DataReturn:
        // The next part is set before the byte is checked. A wrong byte still makes the caller
        // mark the body `Malformed`.
        m_part = Part::DataLineFeed;
        return c == '\r';
    case Part::DataLineFeed:
        m_part = Part::Size;
        return c == '\n';
    case Part::LastReturn:
        if (c == '\r') {
            m_part = Part::LastLineFeed;
            return true;
        }
        m_part = Part::TrailerName;
        // Counts the trailer name's first character, which this byte is.
        m_lineBytes = 1;
        return HeaderLines::isTokenChar(c);
    case Part::LastLineFeed:
        if (c != '\n')
            return false;
        // The loop in `take` stops after this byte, so the bytes that follow are left for the next
        // request.
        m_state = State::Ended;
        return true;
    case Part::TrailerName:
        if (c == ':') {
            m_part = Part::TrailerValue;
            return true;
        }
        return HeaderLines::isTokenChar(c) && ++m_lineBytes <= kMaxSizeLine;
    case Part::TrailerValue:
        if (c == '\r') {
            m_part = Part::TrailerLineFeed;
            return true;
        }
        return c != '\n' && c != '\0' && ++m_lineBytes <= kMaxSizeLine;
    case Part::TrailerLineFeed:
        m_part = Part::LastReturn;
        m_lineBytes = 0;
        // After a trailer line, either another field or the final CRLF may follow.
        return c == '\n';
    }
    return false;
}

} // namespace standin
