#pragma once

#include "FaultRule.h"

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
};

} // namespace standin
