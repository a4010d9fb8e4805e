/*
 * Keeps one interval [low, high] in milliseconds that bounds server time minus local time, and
 * narrows it with each usable reply. observe() turns a reply into its own bounds, intersects them
 * with the kept bounds widened for drift, and starts over from the reply when the two miss.
 * offset() reports the interval's middle and uncertainty() its half-width. Every read and write of
 * the bounds is under m_mutex, so now() and the getters may run on other threads than observe().
 */
#include "core/ServerAlignedClock.h"

#include <algorithm>

namespace {

// How far two working clocks may drift apart: 100 parts per million, ten times what quartz does.
constexpr qint64 kDriftPerMillion = 100;

} // namespace

const QDateTime ServerAlignedClock::kEarliestDate(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);

ServerAlignedClock::ServerAlignedClock(std::shared_ptr<Clock> local)
    : m_local(local ? std::move(local) : Clock::system()) {}

QDateTime ServerAlignedClock::now() const {
    const QDateTime local = m_local->now();
    const auto shift = offset();
    return shift ? local.addMSecs(shift->count()) : local;
}

QCoro::Task<> ServerAlignedClock::sleep(std::chrono::milliseconds duration) {
    return m_local->sleep(duration);
}

void ServerAlignedClock::observe(const QDateTime& serverDate, const QDateTime& leftLocal,
                                 const QDateTime& arrivedLocal) {
    if (!serverDate.isValid() || !leftLocal.isValid() || !arrivedLocal.isValid() ||
        serverDate < kEarliestDate)
        return;
    // A clock read twice may step back a little (slewing, coarse readings); a reply still bounds
    // the offset unless it went back past a whole second.
    const qint64 roundTrip = leftLocal.msecsTo(arrivedLocal);
    if (roundTrip <= -1000 || roundTrip > kMaxRoundTrip.count())
        return;
    const qint64 date = serverDate.toMSecsSinceEpoch();
    // The Date is whole seconds, so the server wrote it somewhere in the 999 ms after its value.
    // Example: Date 5000, left 1000, arrived 1200 give bounds [3800, 4999].
    Bounds fresh{.low = date - arrivedLocal.toMSecsSinceEpoch(),
                 .high = date + 999 - leftLocal.toMSecsSinceEpoch(),
                 .observedLocal = arrivedLocal};

    std::lock_guard lock(m_mutex);
    if (m_bounds) {
        const qint64 elapsed = std::abs(m_bounds->observedLocal.msecsTo(arrivedLocal));
        // Example: bounds kept one hour ago widen by 3,600,000 × 100 / 1,000,000 = 360 ms on each
        // side.
        const qint64 drift = elapsed * kDriftPerMillion / 1'000'000;
        const qint64 low = std::max(fresh.low, m_bounds->low - drift);
        const qint64 high = std::min(fresh.high, m_bounds->high + drift);
        // An empty intersection means a clock was set or jumped, so the reply's own bounds replace
        // the kept ones.
        if (low <= high) {
            fresh.low = low;
            fresh.high = high;
        }
    }
    m_bounds = fresh;
}

std::optional<std::chrono::milliseconds> ServerAlignedClock::offset() const {
    std::lock_guard lock(m_mutex);
    if (!m_bounds)
        return std::nullopt;
    // Written as low plus half the width rather than (low + high) / 2, so large offsets do not add
    // two big values. For [3800, 4999] this gives 3800 + 599 = 4399.
    return std::chrono::milliseconds(m_bounds->low + (m_bounds->high - m_bounds->low) / 2);
}

std::optional<std::chrono::milliseconds> ServerAlignedClock::uncertainty() const {
    std::lock_guard lock(m_mutex);
    if (!m_bounds)
        return std::nullopt;
    // The bounds are inclusive, hence the +1: [3800, 4999] holds 1200 values, giving 600.
    return std::chrono::milliseconds((m_bounds->high - m_bounds->low + 1) / 2);
}
