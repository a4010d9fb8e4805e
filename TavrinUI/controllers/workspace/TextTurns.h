#pragma once

#include <coroutine>
#include <deque>
#include <memory>

// One change of a workspace's free text at a time, across awaits: a save made here and the merge of a
// pulled page each read the text, work out the new one on the pool and write it back, and neither
// may write over what the other wrote meanwhile. First come, first served. Keep it in a shared_ptr that
// every holder and waiter holds too.
class TextTurns {
public:
    // Held until destroyed: the next waiter's turn comes then (also when its coroutine is destroyed).
    class Turn {
    public:
        explicit Turn(std::shared_ptr<TextTurns> turns) : m_turns(std::move(turns)) {}
        Turn(Turn&&) = default;
        ~Turn() {
            if (m_turns)
                m_turns->next();
        }

    private:
        std::shared_ptr<TextTurns> m_turns;
    };

    // co_await turns->wait() returns once this caller's turn has come; the caller then makes a Turn.
    auto wait() {
        struct Awaiter {
            TextTurns* turns;
            bool await_ready() const noexcept {
                if (turns->m_busy)
                    return false;
                turns->m_busy = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> handle) { turns->m_waiting.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    void next() {
        if (m_waiting.empty()) {
            m_busy = false;
            return;
        }
        const auto handle = m_waiting.front();
        m_waiting.pop_front();
        handle.resume(); // busy still: the turn passes to it
    }

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};
