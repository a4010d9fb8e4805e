#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// Hashing that agrees with the records' equality: floats by value (0 and -0 alike), optionals by
// presence and value, lists by content and order.
namespace RecordHash {

inline size_t mix(size_t seed, size_t value) noexcept {
    return seed ^ (value + size_t(0x9e3779b97f4a7c15ULL) + (seed << 6) + (seed >> 2));
}

inline size_t of(double value) noexcept {
    return qHash(value == 0.0 ? 0.0 : value, 0);
}
template <typename T> size_t of(const T& value) noexcept {
    return qHash(value, 0);
}
template <typename T> size_t of(const std::optional<T>& value) noexcept {
    return value ? mix(1, of(*value)) : 0;
}
template <typename T> size_t of(const QList<T>& values) noexcept {
    size_t h = size_t(values.size());
    for (const T& v : values)
        h = mix(h, of(v));
    return h;
}

// Hash of all fields, in order, mixed with the seed.
template <typename... Fields> size_t combine(size_t seed, const Fields&... fields) noexcept {
    size_t h = seed;
    ((h = mix(h, of(fields))), ...);
    return h;
}

} // namespace RecordHash
