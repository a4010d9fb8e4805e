#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

// Callbacks that each live as long as a QObject given with them: a listener whose context is gone
// is skipped and dropped. Not thread-safe; a listener may add another while being called.
template <typename... Args> class ContextListeners {
public:
    void add(QObject* context, std::function<void(Args...)> listener) {
        m_listeners.emplace_back(context, std::move(listener));
    }

    void notify(const Args&... args) {
        std::erase_if(m_listeners, [](const auto& listener) { return !listener.first; });
        if (m_listeners.empty())
            return;
        // Calls copies: a listener may add another.
        const auto listeners = m_listeners;
        for (const auto& [context, listener] : listeners)
            if (context)
                listener(args...);
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void(Args...)>>> m_listeners;
};
