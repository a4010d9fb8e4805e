#pragma once

#include <coroutine>
#include <utility>
#include <vector>

// Coroutines parked until notifyAll() resumes them, in the order they arrived, directly from the
// notifying code. (An awaited queued signal would be unsafe here: two emissions before the event
// loop runs deliver the second into an awaiter that is already gone.)
class CoroutineWaiters {
public:
    auto wait() {
        struct Awaiter {
            CoroutineWaiters& waiters;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) { waiters.m_handles.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

    // A resumed coroutine that parks again waits for the next notifyAll().
    void notifyAll() {
        for (auto handle : std::exchange(m_handles, {}))
            handle.resume();
    }

private:
    std::vector<std::coroutine_handle<>> m_handles;
};
