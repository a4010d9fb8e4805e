#pragma once

#include "core/Clock.h"

#include <QDateTime>
#include <memory>
#include <mutex>
#include <optional>

// A device's clock brought to its backend's: the local clock plus the offset between the two,
// measured from the time ("Date") that each backend reply carries. Edits stamped with it order
// the same way on every device even when device clocks are minutes apart, so a fast device does
// not win over later edits and a slow one does not lose its own.
//
// Each reply bounds the offset: the server wrote its whole-second Date at some moment between
// the local times the request left and the reply arrived, so the offset lies within
// [date - arrived, date + 1 s - left]. The estimate keeps the intersection of these bounds (each
// older bound widened by how far the clocks may have drifted apart since), which narrows to well
// under a second after a few replies; when a reply's bounds miss the kept ones, one of the clocks
// was set or jumped, and the estimate starts again from that reply. The offset used is the middle
// of the bounds, however large: a device whose clock was reset to a year long past is brought to
// the server's time all the same. Until the first reply it is zero. Safe to use from several
// threads.
class ServerAlignedClock final : public Clock {
public:
    explicit ServerAlignedClock(std::shared_ptr<Clock> local);

    QDateTime now() const override;                                   // the local time plus the offset
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override; // on the local clock

    const std::shared_ptr<Clock>& local() const { return m_local; }

    // One reply of the backend: its Date and the local times the request left and the reply came
    // back. A reply that took longer than kMaxRoundTrip, during which the local clock went back by a
    // second or more, or dated before kEarliestDate (no server of this program ran then: a broken
    // Date), says too little and is ignored.
    void observe(const QDateTime& serverDate, const QDateTime& leftLocal, const QDateTime& arrivedLocal);

    // The offset now used (server minus local), none before the first usable reply.
    std::optional<std::chrono::milliseconds> offset() const;
    // How far the true offset may lie from offset() by what the replies said: half the width of
    // the bounds. None before the first usable reply.
    std::optional<std::chrono::milliseconds> uncertainty() const;

    static constexpr std::chrono::milliseconds kMaxRoundTrip{std::chrono::seconds(30)};
    static const QDateTime kEarliestDate;

private:
    struct Bounds {
        qint64 low = 0;  // ms
        qint64 high = 0; // ms
        QDateTime observedLocal;
    };

    std::shared_ptr<Clock> m_local;
    mutable std::mutex m_mutex;
    std::optional<Bounds> m_bounds;
};
