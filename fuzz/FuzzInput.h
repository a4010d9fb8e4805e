#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Helpers shared by the fuzz targets.
namespace fuzz {

// The input as bytes, without copying (valid during the call only).
inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Stops the run with a finding when a property that must hold does not.
inline void require(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace fuzz
