#pragma once

#include <QDateTime>

// The sync endpoint carries times in whole seconds. Every replica (the servers and each device)
// orders versions at that precision, so that all of them agree on which of two versions is newer
// and on which are tied.
namespace WireTime {

// Whole seconds since 1970, rounded down (also before 1970).
inline qint64 seconds(const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// The time as the wire carries it: the fraction of its second dropped, in UTC.
inline QDateTime truncated(const QDateTime& time) {
    return QDateTime::fromSecsSinceEpoch(seconds(time), Qt::UTC);
}

} // namespace WireTime
