#pragma once

#include <coroutine>
#include <deque>

// Coroutines suspended until someone resumes them, first come first resumed. Keep it inside state
// that outlives every waiter (a shared_ptr the waiters also hold).
class WaitQueue {
public:
    WaitQueue() = default;
    WaitQueue(const WaitQueue&) = delete;
    WaitQueue& operator=(const WaitQueue&) = delete;

    // co_await queue.wait() suspends until the caller's turn comes in resumeAll().
    auto wait() {
        struct Awaiter {
            WaitQueue* queue;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) { queue->m_waiting.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

    // Resumes the waiters one at a time, oldest first, each until it suspends again or ends.
    // Waiters that join meanwhile are resumed in the same call, after those already waiting.
    void resumeAll() {
        while (!m_waiting.empty()) {
            const auto handle = m_waiting.front();
            m_waiting.pop_front();
            handle.resume();
        }
    }

    bool isEmpty() const { return m_waiting.empty(); }

private:
    std::deque<std::coroutine_handle<>> m_waiting;
};
