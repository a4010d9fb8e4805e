#pragma once

#include <QMutex>
#include <QtGlobal>
#include <vector>

// Stops the text helpers while the view renders and lets them go on afterwards (SIGSTOP and SIGCONT
// through each helper's pidfd, which no other process can come to hold). Pauses are counted: the
// helpers go on once every pause has been resumed. Safe to call from any thread, so that a renderer's
// worker can hold a pause around each render.
class TextHelperPause {
public:
    void pause();
    void resume();
    bool isPaused() const;
    // How many pauses have begun so far: a helper's time limit does not count a stretch in which it
    // was stopped.
    quint64 pausesBegun() const;

    // A pause held for its own life: `const auto held = TextHelperPause::Held(pause);` around a render.
    class Held {
    public:
        explicit Held(TextHelperPause& pause) : m_pause(pause) { m_pause.pause(); }
        ~Held() { m_pause.resume(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        TextHelperPause& m_pause;
    };

    // A helper's pidfd, listed while the helper runs; one added during a pause is stopped at once.
    // remove() before the pidfd is closed.
    void add(int pidfd);
    void remove(int pidfd);

private:
    mutable QMutex m_lock;
    int m_count = 0;
    quint64 m_begun = 0;
    std::vector<int> m_helpers;
};
