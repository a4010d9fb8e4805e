#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

// Follows a chunked request body as its bytes are read, so that the server knows where it ends:
// the body's reads stop there (what follows is the client's next request), and a body cut short
// or framed wrongly is told apart from one read to its end. Stricter than the HTTP library's own
// reading (no bare line feeds, no blanks before a size), so that it never takes a body as ended
// where the library would still read. Trailer fields after the last chunk are taken and checked
// (a token name, a colon, a value without control line breaks or NUL) but not shown: the library
// refuses any trailer, and none of its routes reads one.
class ChunkedBodyEnd {
public:
    enum class State { Reading, Ended, Malformed };

    // A run of bytes that belong to the body, all of them to be shown to the HTTP library or all
    // of them trailer fields to be passed over.
    struct Run {
        size_t bytes = 0;
        bool shown = true;
    };

    // The first run of the n bytes at data: all of them, or those up to its end, up to the first
    // byte that cannot be part of it, or up to where showing or passing over changes (state() then
    // tells which). No bytes only once the body has ended or is malformed.
    Run take(const char* data, size_t n);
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
        LastLineFeed,
        TrailerName,
        TrailerValue,
        TrailerLineFeed
    };

    bool takeByte(char c);
    // Whether the byte c, next in the body, is part of a trailer field.
    bool inTrailer(char c) const;

    State m_state = State::Reading;
    Part m_part = Part::Size;
    uint64_t m_size = 0;
    int m_sizeDigits = 0;
    size_t m_lineBytes = 0;
};

} // namespace standin
