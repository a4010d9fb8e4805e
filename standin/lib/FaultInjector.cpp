/*
 * Keeps an ordered list of fault rules under one mutex. Tests edit the list while server workers
 * match requests against it with take. take counts each use and moves a rule whose count runs out
 * into a finished list, so hits still reports it. A held reply parks its worker in waitForRelease
 * until release or releaseAll records the id and wakes the shared condition variable. LargeBody
 * progress is kept in a map by rule id: workers update it and tests read it or wait on it.
 */
#include "FaultInjector.h"

#include <algorithm>

namespace standin {

int FaultInjector::add(const FaultRule& rule) {
    std::lock_guard lock(m_mutex);
    const int id = m_nextId++;
    m_entries.push_back({id, rule, 0});
    // The id is also written into the stored rule, so a held reply taken later knows which id to
    // wait on.
    m_entries.back().rule.id = id;
    return id;
}

void FaultInjector::remove(int id) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [id](const Entry& e) { return e.id == id; });
}

void FaultInjector::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

int FaultInjector::hits(int id) const {
    std::lock_guard lock(m_mutex);
    for (const auto& e : m_entries)
        if (e.id == id)
            return e.hits;
    // A rule that ran out is gone from m_entries, but its final count stays here; an unknown id
    // gives 0.
    for (const auto& [finishedId, count] : m_finished)
        if (finishedId == id)
            return count;
    return 0;
}

std::optional<FaultRule> FaultInjector::take(const QString& method, const QString& path) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (!it->rule.matches(method, path))
            continue;
        ++it->hits;
        // Copied before the count drops and the entry is erased, so the caller gets the rule as it
        // matched.
        FaultRule rule = it->rule;
        // With times 2, the first take leaves 1 and the second reaches 0, retiring the rule with
        // hits 2; always (-1) is never decremented.
        if (it->rule.times != FaultRule::always && --it->rule.times <= 0) {
            m_finished.emplace_back(it->id, it->hits);
            m_entries.erase(it);
        }
        // Only the first matching rule applies, and returning here also keeps the erased iterator
        // from being advanced.
        return rule;
    }
    return std::nullopt;
}

void FaultInjector::release(int id) {
    {
        std::lock_guard lock(m_mutex);
        m_released.push_back(id);
    }
    // Notified after the lock is dropped; each waiter rechecks its own id, so one call frees every
    // reply the rule holds, and later waits on it return at once.
    m_releasedSignal.notify_all();
}

void FaultInjector::releaseAll() {
    {
        std::lock_guard lock(m_mutex);
        // Nothing here resets this flag, so every current and later hold returns at once.
        m_releaseAll = true;
    }
    m_releasedSignal.notify_all();
}

int FaultInjector::held(int id) const {
    std::lock_guard lock(m_mutex);
    return int(std::count(m_waiting.begin(), m_waiting.end(), id));
}

void FaultInjector::waitForRelease(int id) {
    std::unique_lock lock(m_mutex);
    // Recorded before waiting so that held() counts this reply while it is parked; wait unlocks
    // the mutex meanwhile.
    m_waiting.push_back(id);
    m_releasedSignal.wait(lock, [&] {
        return m_releaseAll || std::find(m_released.begin(), m_released.end(), id) != m_released.end();
    });
    // Removes one occurrence only, so other replies held by the same rule still count.
    m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), id));
}

qint64 FaultInjector::bodyBytesSent(int id) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_bodies.find(id);
    return found == m_bodies.end() ? 0 : found->second.sent;
}

bool FaultInjector::bodyEnded(int id) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_bodies.find(id);
    return found != m_bodies.end() && found->second.ended;
}

void FaultInjector::waitForBodyEnd(int id) {
    std::unique_lock lock(m_mutex);
    // operator[] inserts an empty entry for an id that has none, so a test can start waiting
    // before the first byte goes out.
    m_bodyEndedSignal.wait(lock, [&] { return m_bodies[id].ended; });
}

void FaultInjector::addBodyBytesSent(int id, qint64 bytes) {
    std::lock_guard lock(m_mutex);
    m_bodies[id].sent += bytes;
}

void FaultInjector::endBody(int id) {
    {
        std::lock_guard lock(m_mutex);
        m_bodies[id].ended = true;
    }
    m_bodyEndedSignal.notify_all();
}

} // namespace standin
