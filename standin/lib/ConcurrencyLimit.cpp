#include "ConcurrencyLimit.h"

#include <algorithm>

namespace standin {

ConcurrencyLimit::ConcurrencyLimit(int total, int perKey) : m_state(std::make_shared<State>()) {
    m_state->total = std::max(1, total);
    m_state->perKey = std::max(1, perKey);
}

ConcurrencyLimit::Place ConcurrencyLimit::take(const QString& key) {
    std::lock_guard lock(m_state->mutex);
    if (m_state->used >= m_state->total)
        return nullptr;
    if (!key.isEmpty()) {
        int& mine = m_state->usedByKey[key];
        if (mine >= m_state->perKey)
            return nullptr;
        ++mine;
    }
    ++m_state->used;
    // The place keeps the state alive: it may outlive the route that took it.
    return Place(static_cast<void*>(m_state.get()), [state = m_state, key](void*) {
        std::lock_guard lock(state->mutex);
        --state->used;
        if (!key.isEmpty() && --state->usedByKey[key] <= 0)
            state->usedByKey.remove(key);
    });
}

} // namespace standin
