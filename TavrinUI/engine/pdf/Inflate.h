#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Decompresses a zlib (RFC 1950) stream, or a raw deflate (RFC 1951) stream when the zlib header is
// missing, as PDF FlateDecode streams hold. Output beyond maxOutput bytes fails the whole call, so a
// hostile file cannot make it allocate without bound. Corrupt data gives nothing.
std::optional<QByteArray> inflateStream(QByteArrayView data, qsizetype maxOutput);
