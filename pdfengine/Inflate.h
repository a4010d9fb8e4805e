#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

// Decompresses a zlib (RFC 1950) stream, or a raw deflate (RFC 1951) stream when the zlib header is
// missing, as PDF FlateDecode streams hold. Output beyond maxOutput bytes fails the whole call, so a
// hostile file cannot make it allocate without bound. Corrupt data gives nothing.
std::optional<QByteArray> inflateStream(QByteArrayView data, qsizetype maxOutput);
// The same into `into`, whose allocation is kept and reused (a reader inflating one stream after
// another asks for memory once); false when it fails, leaving `into` holding anything.
bool inflateStream(QByteArrayView data, qsizetype maxOutput, QByteArray& into);

// One stream's result from inflateStreams: tried is false for a stream left untried once the outputs
// together passed their bound (for the caller to inflate, if at all).
struct InflatedStream {
    bool tried = false;
    std::optional<QByteArray> data; // as inflateStream(stream, maxOutput) gives it
};
// Inflates every stream as inflateStream(stream, maxOutput) would, on the calling thread and on up to
// `helpers` threads of the engine's pool beside it. Once the outputs made hold over maxTotal bytes, the
// streams not begun are left untried, so that a hostile file cannot make it hold more than maxTotal and
// a stream per thread. Returns when every stream is done; a helper that starts later finds nothing left.
std::vector<InflatedStream> inflateStreams(std::vector<QByteArrayView> streams, qsizetype maxOutput,
                                           qsizetype maxTotal, int helpers);
