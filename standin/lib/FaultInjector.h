#pragma once

#include "FaultRule.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace standin {

// The injected faults of one stand-in. Thread-safe: tests add and remove rules while the
// server's worker threads match requests against them.
class FaultInjector {
public:
    // Adds a rule after the existing ones (the first matching rule wins) and returns its id.
    int add(const FaultRule& rule);
    void remove(int id);
    void clear();
    // How many requests the rule has been applied to so far (also after it ran out).
    int hits(int id) const;

    // The rule that applies to this request, counting the use; nothing when none matches.
    std::optional<FaultRule> take(const QString& method, const QString& path);

    // Hold rules: a reply held by rule `id` goes out once the rule is released (for good: later
    // requests it matches pass at once). The server releases everything when it stops.
    void release(int id);
    void releaseAll();
    // How many replies rule `id` holds back right now.
    int held(int id) const;
    // Called on a server worker: returns once rule `id` is released.
    void waitForRelease(int id);

    // LargeBody rules: the body bytes sent so far under rule `id`, and whether its replies ended
    // (sent whole, or given up when the client stopped reading or went away).
    qint64 bodyBytesSent(int id) const;
    bool bodyEnded(int id) const;
    // Waits until a reply of rule `id` has ended.
    void waitForBodyEnd(int id);
    // Called on a server worker as a LargeBody reply goes out and when it ends.
    void addBodyBytesSent(int id, qint64 bytes);
    void endBody(int id);

private:
    struct Entry {
        int id;
        FaultRule rule;
        int hits = 0;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::vector<std::pair<int, int>> m_finished; // id, hits of rules that ran out
    int m_nextId = 1;
    std::condition_variable m_releasedSignal;
    std::vector<int> m_released;
    std::vector<int> m_waiting; // one entry per reply held, by rule id
    bool m_releaseAll = false;
    struct BodyProgress {
        qint64 sent = 0;
        bool ended = false;
    };
    std::map<int, BodyProgress> m_bodies; // by rule id
    std::condition_variable m_bodyEndedSignal;
};

} // namespace standin
