#include "WriterQueue.h"

namespace standin {

void WriterQueue::lock() {
    std::unique_lock guard(m_mutex);
    if (m_depth > 0 && m_owner == std::this_thread::get_id()) {
        ++m_depth;
        return;
    }
    const quint64 ticket = m_nextTicket++;
    m_turn.wait(guard, [&] { return m_serving == ticket; });
    m_owner = std::this_thread::get_id();
    m_depth = 1;
}

void WriterQueue::unlock() {
    {
        std::lock_guard guard(m_mutex);
        if (--m_depth > 0)
            return;
        m_owner = std::thread::id();
        ++m_serving;
    }
    m_turn.notify_all();
}

int WriterQueue::waiting() const {
    std::lock_guard guard(m_mutex);
    return int(m_nextTicket - m_serving) - (m_depth > 0 ? 1 : 0);
}

} // namespace standin
