#pragma once

#include <QDateTime>
#include <cmath>
#include <optional>

// The workspace files' times: seconds since 2001-01-01T00:00:00Z as a JSON number (the wire's
// other coding is ISO 8601). Every codec reads and writes a time through these two.
namespace SecondsSince2001 {

inline constexpr qint64 kMSecsFrom1970 = 978307200000LL;

// Beyond ±10^12 s (about 30,000 years) a time cannot be meant; it would only overflow below. The bound
// holds every time the wire's four-digit years carry (year 1 to 9999, as far as 2.5 * 10^11 s from 2001),
// so a time taken from the server is read back from the files too.
inline std::optional<QDateTime> toTime(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0) + kMSecsFrom1970, Qt::UTC);
}

// `time` (a valid one) as the files write it.
inline double of(const QDateTime& time) {
    return double(time.toMSecsSinceEpoch() - kMSecsFrom1970) / 1000.0;
}

} // namespace SecondsSince2001
