#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Decompresses a zlib (RFC 1950) stream, or a raw deflate (RFC 1951) stream when the zlib header is
// missing, as PDF FlateDecode streams hold. Output beyond maxOutput bytes fails the whole call, so a
// hostile file cannot make it allocate without bound. Corrupt data gives nothing.
std::optional<QByteArray> inflateStream(QByteArrayView data, qsizetype maxOutput);
// The same into `into`, whose allocation is kept and reused (a reader inflating one stream after
// another asks for memory once); false when it fails, leaving `into` holding anything.
bool inflateStream(QByteArrayView data, qsizetype maxOutput, QByteArray& into);
