/*
 * Starts helper processes, all from one detached thread that runs posted jobs one at a time in
 * posting order. launch posts a start and blocks on a promise until it is done; launchLater posts
 * it with a callback that runs on that same thread. start makes a socket pair, spawns the program
 * with one end as its descriptor 3, and then opens a pidfd for the child. Each failure comes back
 * as a message naming the failed step.
 */
#include "pdfengine/helper/PdfHelperLaunch.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace PdfHelperLaunch {

namespace {

constexpr int kSocketFd = 3;

// The one thread that starts helpers: made on first use, never ended (it lives as long as the helpers
// it started may).
class LaunchThread {
public:
    static LaunchThread& instance() {
        // Made with new and never deleted, so the members the detached thread waits on outlive
        // static destruction at exit.
        static LaunchThread* const thread = new LaunchThread;
        return *thread;
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    LaunchThread() {
        std::thread([this] { run(); }).detach();
    }
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                // The predicate covers spurious wake-ups; a job is taken from the front, so jobs
                // run in the order post queued them.
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Run outside the lock, so post never waits for a job, even a long start, to finish.
            job();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
};

struct SpawnSettings {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

Result<Launched, QString> start(const QString& program, const QStringList& arguments) {
    int ends[2];
    // Both ends are close-on-exec; the dup2 to descriptor 3 gives the child a copy without the
    // flag, so that copy is the only end that crosses the exec.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return QStringLiteral("no socket: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    FileDescriptor ours(ends[0]);
    FileDescriptor theirs(ends[1]);

    SpawnSettings settings;
    posix_spawn_file_actions_addopen(&settings.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&settings.actions, theirs.get(), kSocketFd);
    // Every descriptor from 4 upward is closed in the child, so nothing else the program has open
    // reaches the helper.
    posix_spawn_file_actions_addclosefrom_np(&settings.actions, kSocketFd + 1);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    // The child starts with no blocked signals and with SIGPIPE and SIGCHLD at their default
    // action, whatever the launching thread had set.
    posix_spawnattr_setsigmask(&settings.attributes, &none);
    posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
    posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    QList<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        words.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    // argv points into the buffers of words, so words must stay alive until posix_spawn returns.
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, argv[0], &settings.actions, &settings.attributes, argv.data(), environ);
    if (failed != 0)
        return QStringLiteral("%1 could not be started: %2")
            .arg(program, QString::fromLocal8Bit(strerror(failed)));
    FileDescriptor pidfd(int(syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd.isOpen()) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return QStringLiteral("no pidfd for the helper: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    }
    return Launched{pid, std::move(pidfd), std::move(ours)};
}

} // namespace

Result<Launched, QString> launch(const QString& program, const QStringList& arguments) {
    // Held by a shared_ptr because the posted std::function must be copyable; future.get blocks
    // until start has run on the launch thread.
    auto started = std::make_shared<std::promise<Result<Launched, QString>>>();
    auto future = started->get_future();
    LaunchThread::instance().post(
        [program, arguments, started] { started->set_value(start(program, arguments)); });
    return future.get();
}

void launchLater(const QString& program, const QStringList& arguments,
                 std::function<void(Result<Launched, QString>)> done) {
    LaunchThread::instance().post(
        [program, arguments, done = std::move(done)] { done(start(program, arguments)); });
}

} // namespace PdfHelperLaunch
