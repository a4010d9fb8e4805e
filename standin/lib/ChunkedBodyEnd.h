#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

// Follows a chunked request body as its bytes are read, so that the server knows where it ends:
// the body's reads stop there (what follows is the client's next request), and a body cut short
// or framed wrongly is told apart from one read to its end. Stricter than the HTTP library's own
// reading (no trailers, no bare line feeds, no blanks before a size), so that it never takes a
// body as ended where the library would still read.
class ChunkedBodyEnd {
public:
    enum class State { Reading, Ended, Malformed };

    // How many of the n bytes at data belong to the body: all of them, or those up to its end or
    // up to the first byte that cannot be part of it (state() then tells which).
    size_t take(const char* data, size_t n);
    State state() const { return m_state; }

private:
    enum class Part {
        Size,
        Extension,
        SizeLineFeed,
        Data,
        DataReturn,
        DataLineFeed,
        LastReturn,
        LastLineFeed
    };

    bool takeByte(char c);

    State m_state = State::Reading;
    Part m_part = Part::Size;
    uint64_t m_size = 0;
    int m_sizeDigits = 0;
    size_t m_lineBytes = 0;
};

} // namespace standin
