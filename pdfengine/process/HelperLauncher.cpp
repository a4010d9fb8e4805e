#include "pdfengine/process/HelperLauncher.h"

#include "pdfengine/process/HelperForkServer.h"
#include "pdfengine/process/HelperSpawn.h"
#include "pdfengine/process/SocketMessages.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace {

bool sendSignal(int pidfd, int number) {
    return syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0) == 0;
}

// A helper forked by a server is not the launcher's child: its end is seen on its pidfd, its status and
// usage are its server's to take.
constexpr int kUnknownStatus = -1;

// How long a server may take to answer a request (its first: its start and its libraries' load).
constexpr int kServerAnswerMs = 20000;

// Reaps the helper if it has ended; its peak memory comes with it (the raw call gives the usage).
std::optional<HelperExit> reapNow(int pidfd, bool child) {
    if (!child) {
        pollfd ended{pidfd, POLLIN, 0};
        if (poll(&ended, 1, 0) <= 0)
            return std::nullopt;
        return HelperExit{false, kUnknownStatus, 0};
    }
    siginfo_t info{};
    rusage usage{};
    long done;
    do {
        done = syscall(SYS_waitid, P_PIDFD, pidfd, &info, WEXITED | WNOHANG, &usage);
    } while (done < 0 && errno == EINTR);
    if (done < 0 || info.si_pid == 0)
        return std::nullopt;
    const bool signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    return HelperExit{signalled, info.si_status, usage.ru_maxrss};
}

} // namespace

struct LaunchedHelper::Core : std::enable_shared_from_this<LaunchedHelper::Core> {
    struct Pending {
        HelperCommand command;
        HelperLauncher::Done done;
    };

    std::mutex lock;
    FileDescriptor wake{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::deque<Pending> pending;
    std::set<int> live;         // pidfds of helpers not reaped yet
    std::set<int> forked;       // of those, the ones a server forked
    std::vector<int> abandoned; // of those, the ones killed and left to the thread to reap
    bool ended = false;
    const pid_t starter = getpid();
    // The deliveries to contexts not gone (HelperLauncher::start with a context). A lock of their own:
    // a delivery is posted under it (Qt's event queue's lock inside), while a helper let go of under Qt's
    // lock takes the other one.
    std::mutex deliveryLock;
    std::set<QObject*> deliveries;
    std::thread thread;
    std::atomic<pid_t> threadId{0};

    // The fork server, used and changed on the launcher's thread alone (its pidfd is among `live`, so that
    // the launcher's end kills it as it kills helpers).
    struct Server {
        QStringList command; // program and arguments
        pid_t pid = 0;
        int pidfd = -1;
        FileDescriptor socket;
    };
    std::optional<Server> server;
    int serverStarts = 0; // at most two: a server that died is started again once
    std::atomic<pid_t> serverPid{0};

    bool endedNow() {
        std::lock_guard<std::mutex> locked(lock);
        return ended;
    }

    bool isChild(int pidfd) {
        std::lock_guard<std::mutex> locked(lock);
        return !forked.count(pidfd);
    }

    ~Core() {
        for (int pidfd : live)
            ::close(pidfd);
    }

    void nudge() {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
    }

    void run();
    void reapAbandoned(const std::vector<pollfd>& watched);

    // A helper whose holder lets it go: killed, and reaped by the thread (or, once the launcher has
    // ended, left to the program's end).
    void abandon(int pidfd) {
        std::lock_guard<std::mutex> locked(lock);
        sendSignal(pidfd, SIGKILL);
        if (ended) {
            live.erase(pidfd);
            forked.erase(pidfd);
            ::close(pidfd);
            return;
        }
        abandoned.push_back(pidfd);
        nudge();
    }

    void forget(int pidfd) {
        std::lock_guard<std::mutex> locked(lock);
        live.erase(pidfd);
        forked.erase(pidfd);
        ::close(pidfd);
    }

    Result<HelperSpawn::Spawned, QString> fork(const HelperCommand& command, const HelperSpawn::Stack& stack);
    Result<HelperSpawn::Spawned, QString> startServer(const HelperCommand& command,
                                                      const HelperSpawn::Stack& stack);
    void dropServer();
};

namespace {

// Hands a started helper to `done` on the context's thread, from its event loop. A child of the context:
// gone with it, and then nothing is posted to it (the helper is let go of, which kills it).
class Delivery : public QObject {
public:
    Delivery(QObject* context, std::shared_ptr<LaunchedHelper::Core> core)
        : QObject(context), m_core(std::move(core)) {
        std::lock_guard<std::mutex> locked(m_core->deliveryLock);
        m_core->deliveries.insert(this);
    }
    ~Delivery() override {
        std::lock_guard<std::mutex> locked(m_core->deliveryLock);
        m_core->deliveries.erase(this);
    }

    // From the launcher's thread.
    static void post(const std::shared_ptr<LaunchedHelper::Core>& core, Delivery* delivery,
                     const HelperLauncher::Done& done, HelperLauncher::Started started) {
        auto result = std::make_shared<HelperLauncher::Started>(std::move(started));
        std::lock_guard<std::mutex> locked(core->deliveryLock);
        if (!core->deliveries.count(delivery))
            return;
        QMetaObject::invokeMethod(
            delivery,
            [delivery, done, result] {
                done(std::move(*result));
                delivery->deleteLater();
            },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<LaunchedHelper::Core> m_core;
};

} // namespace

void LaunchedHelper::Core::run() {
    threadId = pid_t(syscall(SYS_gettid));
    // No signal is ever handled here, and a helper starts with this mask until it clears its own.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);
    const HelperSpawn::Stack stack;
    for (;;) {
        std::vector<pollfd> watched{{wake.get(), POLLIN, 0}};
        {
            std::lock_guard<std::mutex> locked(lock);
            for (int pidfd : abandoned)
                watched.push_back({pidfd, POLLIN, 0});
        }
        while (poll(watched.data(), nfds_t(watched.size()), -1) < 0 && errno == EINTR) {
        }
        quint64 count = 0;
        [[maybe_unused]] const ssize_t read = ::read(wake.get(), &count, sizeof count);
        reapAbandoned(watched);
        for (;;) {
            Pending next;
            {
                std::lock_guard<std::mutex> locked(lock);
                if (ended || pending.empty())
                    break;
                next = std::move(pending.front());
                pending.pop_front();
            }
            bool wasForked = false;
            Result<HelperSpawn::Spawned, QString> spawned =
                QStringLiteral("%1 was not started: the program is ending").arg(next.command.program);
            if (!next.command.forkServerArguments.isEmpty()) {
                spawned = fork(next.command, stack);
                wasForked = bool(spawned);
            }
            // A fork that failed because the launcher is ending (its server killed) is not made afresh.
            if (!wasForked && !endedNow())
                spawned = HelperSpawn::spawn(next.command, stack, starter);
            next.command = {}; // the descriptors handed over are let go of now
            if (!spawned) {
                next.done(std::move(spawned).error());
                continue;
            }
            {
                std::lock_guard<std::mutex> locked(lock);
                live.insert(spawned->pidfd);
                if (wasForked)
                    forked.insert(spawned->pidfd);
                // Ended while it started: killed with the others.
                if (ended)
                    sendSignal(spawned->pidfd, SIGKILL);
            }
            next.done(LaunchedHelper(shared_from_this(), spawned->pid, spawned->pidfd));
        }
        std::deque<Pending> unanswered;
        {
            std::lock_guard<std::mutex> locked(lock);
            if (!ended)
                continue;
            unanswered.swap(pending);
        }
        for (Pending& left : unanswered)
            left.done(QStringLiteral("%1 was not started: the program is ending").arg(left.command.program));
        return;
    }
}

Result<HelperSpawn::Spawned, QString> LaunchedHelper::Core::startServer(const HelperCommand& command,
                                                                        const HelperSpawn::Stack& stack) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return QStringLiteral("no socket for the fork server");
    FileDescriptor ours(ends[0]);
    HelperCommand serverCommand;
    serverCommand.program = command.program;
    serverCommand.arguments = command.arguments + command.forkServerArguments;
    serverCommand.niceness = command.niceness;
    serverCommand.addressSpace = command.addressSpace;
    serverCommand.hand(HelperForkServer::kSocketFd, std::make_shared<const FileDescriptor>(ends[1]));
    ++serverStarts;
    auto spawned = HelperSpawn::spawn(serverCommand, stack, starter);
    if (!spawned)
        return spawned;
    {
        std::lock_guard<std::mutex> locked(lock);
        live.insert(spawned->pidfd);
        if (ended)
            sendSignal(spawned->pidfd, SIGKILL);
    }
    server = Server{QStringList{command.program} + serverCommand.arguments, spawned->pid, spawned->pidfd,
                    std::move(ours)};
    serverPid = spawned->pid;
    return spawned;
}

void LaunchedHelper::Core::dropServer() {
    if (!server)
        return;
    serverPid = 0;
    const int pidfd = server->pidfd;
    server.reset();
    abandon(pidfd);
}

// A helper forked by the server for `command` (started first if need be, again once if it died), or why
// not: the caller then starts the helper afresh.
Result<HelperSpawn::Spawned, QString> LaunchedHelper::Core::fork(const HelperCommand& command,
                                                                 const HelperSpawn::Stack& stack) {
    const QStringList wanted = QStringList{command.program} + command.arguments + command.forkServerArguments;
    if (server && server->command != wanted)
        return QStringLiteral("another fork server runs");
    if (!server) {
        if (serverStarts >= 2)
            return QStringLiteral("no fork server");
        auto started = startServer(command, stack);
        if (!started)
            return started.error();
    }
    std::vector<int> handed;
    for (const auto& [number, descriptor] : command.descriptors) {
        if ((number != HelperForkServer::kSocketFd && number != HelperForkServer::kReadyFd) || !descriptor ||
            !descriptor->isOpen())
            return QStringLiteral("descriptors a forked helper cannot have");
        handed.push_back(descriptor->get());
    }
    if (handed.empty() || !command.descriptors.count(HelperForkServer::kSocketFd))
        return QStringLiteral("no socket for a forked helper");
    HelperForkServer::Request request;
    request.addressSpace = command.addressSpace;
    request.niceness = command.niceness;
    HelperForkServer::Reply reply;
    ssize_t got = -1;
    if (SocketMessages::send(server->socket.get(), &request, sizeof request, handed) ==
        ssize_t(sizeof request)) {
        pollfd answer{server->socket.get(), POLLIN, 0};
        int ready;
        while ((ready = poll(&answer, 1, kServerAnswerMs)) < 0 && errno == EINTR) {
        }
        if (ready > 0) {
            do {
                got = ::recv(server->socket.get(), &reply, sizeof reply, 0);
            } while (got < 0 && errno == EINTR);
        }
    }
    // Gone, silent or garbled: it is done with (its helpers end with it), and started again next time.
    if (got != ssize_t(sizeof reply)) {
        dropServer();
        return QStringLiteral("the fork server has gone");
    }
    if (reply.pid <= 0)
        return QStringLiteral("the fork server could not fork: %1")
            .arg(QString::fromLocal8Bit(strerror(reply.error)));
    const int pidfd = int(syscall(SYS_pidfd_open, pid_t(reply.pid), 0));
    if (pidfd < 0)
        return QStringLiteral("no pidfd for a forked helper");
    return HelperSpawn::Spawned{pid_t(reply.pid), pidfd};
}

void LaunchedHelper::Core::reapAbandoned(const std::vector<pollfd>& watched) {
    for (size_t i = 1; i < watched.size(); ++i) {
        if (watched[i].revents == 0 || !reapNow(watched[i].fd, isChild(watched[i].fd)))
            continue;
        std::lock_guard<std::mutex> locked(lock);
        abandoned.erase(std::remove(abandoned.begin(), abandoned.end(), watched[i].fd), abandoned.end());
        live.erase(watched[i].fd);
        forked.erase(watched[i].fd);
        ::close(watched[i].fd);
    }
}

LaunchedHelper::LaunchedHelper(std::shared_ptr<Core> core, pid_t pid, int pidfd)
    : m_core(std::move(core)), m_pid(pid), m_pidfd(pidfd) {}

LaunchedHelper::LaunchedHelper(LaunchedHelper&& other) noexcept
    : m_core(std::move(other.m_core)), m_pid(std::exchange(other.m_pid, 0)),
      m_pidfd(std::exchange(other.m_pidfd, -1)) {}

LaunchedHelper& LaunchedHelper::operator=(LaunchedHelper&& other) noexcept {
    if (this != &other) {
        drop();
        m_core = std::move(other.m_core);
        m_pid = std::exchange(other.m_pid, 0);
        m_pidfd = std::exchange(other.m_pidfd, -1);
    }
    return *this;
}

LaunchedHelper::~LaunchedHelper() {
    drop();
}

void LaunchedHelper::drop() {
    if (m_pidfd >= 0 && m_core)
        m_core->abandon(m_pidfd);
    m_pidfd = -1;
    m_core.reset();
}

bool LaunchedHelper::signal(int number) const {
    return m_pidfd >= 0 && sendSignal(m_pidfd, number);
}

std::optional<HelperExit> LaunchedHelper::reap() {
    if (m_pidfd < 0)
        return std::nullopt;
    std::optional<HelperExit> exit = reapNow(m_pidfd, m_core->isChild(m_pidfd));
    if (exit) {
        m_core->forget(m_pidfd);
        m_pidfd = -1;
    }
    return exit;
}

HelperLauncher::HelperLauncher() : m_core(std::make_shared<LaunchedHelper::Core>()) {
    m_core->thread = std::thread([core = m_core.get()] { core->run(); });
}

HelperLauncher::~HelperLauncher() {
    {
        std::lock_guard<std::mutex> locked(m_core->lock);
        m_core->ended = true;
        for (int pidfd : m_core->live)
            sendSignal(pidfd, SIGKILL);
        m_core->nudge();
    }
    // The thread only finishes a start in progress (bounded by the helper's exec); it waits for no helper.
    if (m_core->thread.get_id() == std::this_thread::get_id())
        m_core->thread.detach();
    else
        m_core->thread.join();
}

void HelperLauncher::start(HelperCommand command, Done done) {
    std::lock_guard<std::mutex> locked(m_core->lock);
    m_core->pending.push_back({std::move(command), std::move(done)});
    m_core->nudge();
}

void HelperLauncher::start(HelperCommand command, QObject* context, Done done) {
    auto* delivery = new Delivery(context, m_core);
    start(std::move(command), [core = m_core, delivery, done = std::move(done)](Started started) {
        Delivery::post(core, delivery, done, std::move(started));
    });
}

pid_t HelperLauncher::forkServer() const {
    return m_core->serverPid;
}

pid_t HelperLauncher::threadId() const {
    while (m_core->threadId == 0)
        std::this_thread::yield();
    return m_core->threadId;
}
