// A program whose thread takes a document's digest and then ends only during the program's exit, after
// every exit handler registered as the program loaded: the last moment a pool thread can end. Run
// under the leak checker, its normal end must report nothing.

#include "pdfengine/text/PageTextKey.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Made once and never destroyed: the exit handler below uses them after static destructors ran.
struct Late {
    std::mutex lock;
    std::condition_variable wake;
    bool finish = false;
    std::thread thread;
};
Late& late = *new Late;

void endLateThread() {
    {
        std::lock_guard<std::mutex> locked(late.lock);
        late.finish = true;
    }
    late.wake.notify_all();
    if (late.thread.joinable())
        late.thread.join();
}

// Registered before any other static object of the program is made, so that it runs after their exit
// handlers (exit handlers run in the reverse order of registration).
struct RegisterFirst {
    RegisterFirst() { std::atexit(endLateThread); }
};
__attribute__((init_priority(101))) RegisterFirst registerFirst;

} // namespace

int main() {
    std::mutex lock;
    std::condition_variable digested;
    bool done = false;
    bool made = false;
    late.thread = std::thread([&] {
        const bool digest = PageTextKey::sha256("a document").size() == 32;
        {
            std::lock_guard<std::mutex> locked(lock);
            made = digest;
            done = true;
        }
        digested.notify_all();
        std::unique_lock<std::mutex> locked(late.lock);
        late.wake.wait(locked, [] { return late.finish; });
    });
    std::unique_lock<std::mutex> locked(lock);
    digested.wait(locked, [&] { return done; });
    return made ? 0 : 1;
}
