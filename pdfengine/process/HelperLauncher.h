#pragma once

#include "core/Result.h"
#include "pdfengine/process/HelperCommand.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class QObject;

// How a helper ended, once reaped.
struct HelperExit {
    bool signalled = false; // killed by a signal (code is the signal), else exited (code is its status)
    int code = 0;
    long peakMemoryKb = 0; // its peak resident memory
};

// A helper started by a HelperLauncher, held by whoever asked for it. Its pidfd names the process itself,
// so that a signal never reaches another process that took its number. Move-only. Dropped before it has
// been reaped, the helper is killed and its launcher reaps it: nobody waits.
class LaunchedHelper {
public:
    LaunchedHelper() = default;
    LaunchedHelper(LaunchedHelper&& other) noexcept;
    LaunchedHelper& operator=(LaunchedHelper&& other) noexcept;
    ~LaunchedHelper();

    bool isValid() const { return m_pidfd >= 0; }
    pid_t pid() const { return m_pid; }
    // Readable once the helper has ended (poll it, or watch it with a QSocketNotifier); -1 once reaped.
    int pidfd() const { return m_pidfd; }
    // SIGKILL, SIGSTOP, SIGCONT…; false once the helper has been reaped (or has ended, for most signals).
    bool signal(int number) const;
    // The helper's end, when it has ended (it is then reaped and the pidfd closed); nothing while it
    // runs or is stopped. Never blocks. A helper forked by a fork server is its server's to reap: its
    // end comes without its status (code -1, not signalled) or usage.
    std::optional<HelperExit> reap();

    struct Core; // the launcher's state, which outlives the launcher while a helper of it is held

private:
    friend class HelperLauncher;
    LaunchedHelper(std::shared_ptr<Core> core, pid_t pid, int pidfd);
    void drop();

    std::shared_ptr<Core> m_core;
    pid_t m_pid = 0;
    int m_pidfd = -1;
};

// Starts helper processes for the program, off the caller's thread, on one thread of its own that lives
// as long as the launcher: a helper's parent-death signal follows the thread that started it, so a
// helper never depends on a pool thread's life.
//
// Whatever way the program ends (a normal exit, SIGKILL, a crash) and whatever state a helper is in
// (just made, in the dynamic loader, running, stopped by SIGSTOP), the helper is killed with it: each is
// made with clone (sharing the starter's memory until exec, as posix_spawn does: nothing is copied) and,
// before exec, asks the kernel for SIGKILL at its starter's death and ends at once should the starter be
// gone already. Between clone and exec it makes system calls only. There it also takes its nice value,
// its address-space bound, its descriptors (HelperCommand) and every signal at its default, unblocked.
//
// A command that names a fork server (HelperCommand::forkServerArguments) is forked by that server,
// which the launcher starts as above on the first such command and again once should it die: its
// helpers then have it as their parent (SIGKILL at its death, so at the program's too), and are reaped
// by it. A server that cannot be had, or a fork it fails, makes that start an exec as above.
//
// The launcher's end kills every helper it started that has not been reaped, waits for none of them
// (its thread ends at once; a start in progress finishes first, its helper killed too) and answers
// starts not yet made with an error. It never outlives main's scope unnoticed: no detached thread.
class HelperLauncher {
public:
    using Started = Result<LaunchedHelper, QString>;
    using Done = std::function<void(Started)>;

    HelperLauncher();
    ~HelperLauncher();
    HelperLauncher(const HelperLauncher&) = delete;
    HelperLauncher& operator=(const HelperLauncher&) = delete;

    // Starts the helper on the launcher's thread and hands it to `done` there (keep it short; it may call
    // start again). Starts are made in the order asked. From any thread.
    void start(HelperCommand command, Done done);
    // The same, with `done` called on the thread of `context` (an object of the calling thread), from its
    // event loop; never once `context` is gone (the helper is then killed).
    void start(HelperCommand command, QObject* context, Done done);

    // The thread helpers are started from (for tests: a helper is a child of that thread).
    pid_t threadId() const;
    // For tests: the fork server running (HelperCommand::forkServerArguments), or 0.
    pid_t forkServer() const;

private:
    std::shared_ptr<LaunchedHelper::Core> m_core;
};
