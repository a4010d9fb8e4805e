#include "pdfengine/process/HelperLauncher.h"

#include "AsyncTest.h"
#include "ChildProcesses.h"
#include "ProgramKills.h"
#include "pdfengine/AddressSanitizer.h"
#include "pdfengine/helper/PdfEngineHelpers.h"
#include "pdfengine/process/HelperForkServer.h"
#include "pdfengine/process/SocketMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace childprocesses;

HelperCommand sleeper() {
    HelperCommand command;
    command.program = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    command.arguments = {QStringLiteral("1000")};
    return command;
}

// Starts a helper for the main thread and waits (bounded) until it is handed over.
std::optional<HelperLauncher::Started> startNow(HelperLauncher& launcher, HelperCommand command) {
    std::optional<HelperLauncher::Started> got;
    QObject context;
    launcher.start(std::move(command), &context,
                   [&got](HelperLauncher::Started started) { got.emplace(std::move(started)); });
    if (!waitUntil([&] { return got.has_value(); }))
        return std::nullopt;
    return got;
}

std::optional<HelperExit> waitForEnd(LaunchedHelper& helper) {
    std::optional<HelperExit> exit;
    waitUntil([&] { return (exit = helper.reap()).has_value(); });
    return exit;
}

QString statusLine(int pid, const QString& name) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name.toLatin1() + ':'))
            return QString::fromLatin1(line.mid(name.size() + 1)).trimmed();
    }
    return {};
}

// Helpers are started on the launcher's one thread, which lives as long as the launcher (a helper's
// parent-death signal follows that thread), never on the thread that asks; each is handed over on the
// thread asked for.
TEST(HelperLauncher, StartsHelpersOnItsOwnLongLivedThread) {
    HelperLauncher launcher;
    const pid_t starterThread = launcher.threadId();
    EXPECT_NE(starterThread, pid_t(syscall(SYS_gettid)));
    QList<int> pids;
    for (int i = 0; i < 3; ++i) {
        auto started = startNow(launcher, sleeper());
        ASSERT_TRUE(started && *started) << qPrintable(started ? started->error() : QString());
        pids.append(started->value().pid());
        EXPECT_TRUE(childrenOf(starterThread).contains(started->value().pid()));
        std::optional<HelperExit> exit;
        started->value().signal(SIGKILL);
        exit = waitForEnd(started->value());
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->signalled);
        EXPECT_EQ(exit->code, SIGKILL);
    }
    EXPECT_EQ(launcher.threadId(), starterThread);

    // Handed over on the launcher's own thread when no context is given.
    std::atomic<pid_t> calledOn{0};
    std::atomic<bool> done{false};
    launcher.start(sleeper(), [&](HelperLauncher::Started started) {
        calledOn = pid_t(syscall(SYS_gettid));
        EXPECT_TRUE(started);
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_EQ(calledOn.load(), starterThread);
}

// A helper runs at the nice value asked for in the normal scheduling class, under its address-space
// bound, with every signal at its default and unblocked (whatever the starter ignores), and holds the
// descriptors handed to it and no other: standard input /dev/null unless handed over.
TEST(HelperLauncher, AHelperHasItsPriorityBoundSignalsAndDescriptors) {
    QTemporaryDir folder;
    QFile document(folder.filePath(QStringLiteral("document.pdf")));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    const auto handed = std::make_shared<const FileDescriptor>(
        ::open(QFile::encodeName(document.fileName()), O_RDONLY | O_CLOEXEC));
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    HelperCommand command = sleeper();
    command.niceness = 19;
    command.addressSpace = quint64(1) << 30;
    command.hand(3, handed);
    HelperLauncher launcher;
    auto started = startNow(launcher, command);
    std::signal(SIGPIPE, previous);
    ASSERT_TRUE(started && *started);
    LaunchedHelper& helper = started->value();
    const QList<QByteArray> stat = statOf(helper.pid());
    ASSERT_FALSE(stat.isEmpty());
    EXPECT_EQ(stat.value(16), "19");
    EXPECT_EQ(stat.value(38), QByteArray::number(SCHED_OTHER));
    EXPECT_EQ(statusLine(helper.pid(), QStringLiteral("SigBlk")), QStringLiteral("0000000000000000"));
    EXPECT_EQ(statusLine(helper.pid(), QStringLiteral("SigIgn")), QStringLiteral("0000000000000000"));
    // (The dynamic loader opens the helper's libraries beside them for a moment.)
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(helper.pid()));
    const QStringList expected{"0", "1", "2", "3"};
    const auto list = [&] {
        return fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    EXPECT_TRUE(waitUntil([&] { return list() == expected; }, std::chrono::seconds(10)))
        << qPrintable(list().join(' '));
    EXPECT_EQ(QFile::symLinkTarget(fds.filePath(QStringLiteral("0"))), QStringLiteral("/dev/null"));
    EXPECT_EQ(QFile::symLinkTarget(fds.filePath(QStringLiteral("3"))),
              QFileInfo(document).canonicalFilePath());
    QFile limits(QStringLiteral("/proc/%1/limits").arg(helper.pid()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QByteArray space = limits.readAll();
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(space.contains("Max address space         1073741824           1073741824"))
        << space.constData();
#endif

    // Bytes go through the descriptors handed over, and the helper's end is reaped with its status.
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    FileDescriptor toHelper(in[1]), fromHelper(out[0]);
    HelperCommand cat;
    cat.program = QStandardPaths::findExecutable(QStringLiteral("cat"));
    cat.hand(0, std::make_shared<const FileDescriptor>(in[0]));
    cat.hand(1, std::make_shared<const FileDescriptor>(out[1]));
    auto catting = startNow(launcher, std::move(cat));
    ASSERT_TRUE(catting && *catting);
    ASSERT_EQ(::write(toHelper.get(), "through", 7), 7);
    toHelper.reset();
    QByteArray came;
    char buffer[64];
    for (ssize_t got; (got = ::read(fromHelper.get(), buffer, sizeof buffer)) > 0;)
        came.append(buffer, got);
    EXPECT_EQ(came, "through");
    const auto exit = waitForEnd(catting->value());
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->signalled);
    EXPECT_EQ(exit->code, 0);
}

// What cannot be started says why, and leaves nothing behind.
TEST(HelperLauncher, WhatCannotBeStartedSaysWhy) {
    QTemporaryDir folder;
    HelperLauncher launcher;
    HelperCommand missing = sleeper();
    missing.program = folder.filePath(QStringLiteral("no-such-helper"));
    HelperCommand unopened = sleeper();
    unopened.hand(3, std::make_shared<const FileDescriptor>());
    const struct {
        const char* name;
        HelperCommand command;
        const char* says;
    } cases[] = {{"no program", missing, "exec"}, {"a descriptor not open", unopened, "descriptor 3"}};
    for (const auto& [name, command, says] : cases) {
        SCOPED_TRACE(name);
        auto started = startNow(launcher, command);
        ASSERT_TRUE(started);
        ASSERT_FALSE(*started);
        EXPECT_TRUE(started->error().contains(QLatin1String(says))) << qPrintable(started->error());
    }
    EXPECT_TRUE(waitUntil([] { return livingChildren().isEmpty(); }));
}

// A helper let go of is killed and reaped by the launcher (no one waits for it); the launcher's end
// kills every helper still held, stopped ones too, waits for none of them, and answers every start asked
// for, made or not.
TEST(HelperLauncher, HelpersLetGoAndTheLaunchersEndKillEveryHelper) {
    auto launcher = std::make_unique<HelperLauncher>();
    pid_t droppedPid = 0;
    {
        auto dropped = startNow(*launcher, sleeper());
        ASSERT_TRUE(dropped && *dropped);
        droppedPid = dropped->value().pid();
    }
    EXPECT_TRUE(waitUntil([&] { return statOf(droppedPid).isEmpty(); })) << "reaped, not left a zombie";

    std::vector<LaunchedHelper> held;
    for (int i = 0; i < 3; ++i) {
        auto started = startNow(*launcher, sleeper());
        ASSERT_TRUE(started && *started);
        held.push_back(std::move(started->value()));
    }
    held[1].signal(SIGSTOP);
    ASSERT_TRUE(waitUntil([&] { return statOf(held[1].pid()).value(0) == "T"; }));
    auto answers = std::make_shared<std::atomic<int>>(0);
    constexpr int asked = 20;
    for (int i = 0; i < asked; ++i)
        launcher->start(sleeper(), [answers](HelperLauncher::Started) { ++*answers; });
    launcher.reset();
    EXPECT_EQ(answers->load(), asked);
    for (LaunchedHelper& helper : held) {
        const auto exit = waitForEnd(helper);
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->signalled);
        EXPECT_EQ(exit->code, SIGKILL);
    }
}

// Whatever way a program ends (killed, crashed, aborted, or returning from main) at whatever moment,
// with its helpers being started, in the dynamic loader, running or stopped, no helper outlives it:
// twenty rounds, each ended after a random number of helpers started. Each helper carries a mark in its
// environment (from the program's), so that one not yet reported is found too. The same with helpers
// forked by a fork server (whose environment is the program's as well).
TEST(HelperLauncher, NoHelperOutlivesItsProgramWhateverWayItEnds) {
    // A helper left behind fails the kill's own wait; how soon they went is printed, not held to a
    // bound in real time, which a loaded machine stretches.
    for (const QStringList& helpers : {QStringList{}, QStringList{QStringLiteral("forked")}}) {
        SCOPED_TRACE(helpers.join(' ').toStdString());
        programkills::killAtRandomMoments(QStringLiteral(TAVRIN_HELPER_KILL_TARGET),
                                          QStringList{QStringLiteral("launcher")} + helpers, 20, 12);
    }
}

// A page helper as PdfEngineHelpers asks for one, which may be forked from the launcher's fork server;
// the test holds the other ends of its socket and ready pipe.
struct PageHelperEnds {
    HelperCommand command;
    FileDescriptor socket;
    FileDescriptor ready;
};

PageHelperEnds pageHelper() {
    PageHelperEnds ends;
    int pair[2];
    int pipeEnds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || pipe2(pipeEnds, O_CLOEXEC) != 0)
        return ends;
    ends.socket = FileDescriptor(pair[0]);
    ends.ready = FileDescriptor(pipeEnds[0]);
    ends.command.program = PdfEngineHelpers::defaultProgram();
    ends.command.forkServerArguments = {QStringLiteral("--fork-server")};
    ends.command.niceness = 3;
    ends.command.addressSpace = quint64(3) << 30;
    ends.command.hand(HelperForkServer::kSocketFd, std::make_shared<const FileDescriptor>(pair[1]));
    ends.command.hand(HelperForkServer::kReadyFd, std::make_shared<const FileDescriptor>(pipeEnds[1]));
    return ends;
}

bool saysReady(const FileDescriptor& ready) {
    return waitUntil(
        [&] {
            pollfd said{ready.get(), POLLIN, 0};
            return poll(&said, 1, 0) == 1;
        },
        std::chrono::seconds(60));
}

QString inodeOf(int pid, int fd) {
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd));
}

// The pages of libraries' code that a process has mapped (present in its page table).
QSet<quint64> mappedCodePages(int pid) {
    QSet<quint64> pages;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QFile pagemap(QStringLiteral("/proc/%1/pagemap").arg(pid));
    if (!maps.open(QIODevice::ReadOnly) || !pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return pages;
    const quint64 pageSize = quint64(sysconf(_SC_PAGESIZE));
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "r-xp" || !fields[5].startsWith('/'))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 from = range[0].toULongLong(nullptr, 16);
        const quint64 to = range[1].toULongLong(nullptr, 16);
        if (!pagemap.seek(qint64(from / pageSize * 8)))
            continue;
        const QByteArray entries = pagemap.read(qint64((to - from) / pageSize * 8));
        for (qsizetype i = 0; i + 8 <= entries.size(); i += 8) {
            quint64 entry;
            std::memcpy(&entry, entries.constData() + i, sizeof entry);
            if (entry >> 63)
                pages.insert(from + quint64(i / 8) * pageSize);
        }
    }
    return pages;
}

// Page helpers are forked by one server that the launcher starts as it starts a helper (its child, with
// the helpers' priority), each set up as a started one would be: the priority and bound asked for, the
// socket and ready pipe handed over as its 3 and 4 (not the server's socket), ready once it has loaded
// and warmed. The server is their parent and reaps them; the launcher sees their end on the pidfd. A
// server that has died takes its helpers with it; the start that finds it gone is made afresh, and the
// next one starts the server again, once: after its second death helpers are started afresh.
TEST(HelperLauncher, ForksPageHelpersFromAServerStartedAgainOnceWhenItDies) {
    HelperLauncher launcher;
    const pid_t starter = launcher.threadId();
    pid_t lastServer = 0;
    // Whether each start in turn is forked; the server is killed after each forked one.
    const bool forkedStarts[] = {true, false, true, false, false};
    for (size_t round = 0; round < std::size(forkedStarts); ++round) {
        SCOPED_TRACE(round);
        PageHelperEnds ends = pageHelper();
        ASSERT_TRUE(ends.socket.isOpen());
        auto started = startNow(launcher, std::move(ends.command));
        ASSERT_TRUE(started && *started) << qPrintable(started ? started->error() : QString());
        LaunchedHelper& helper = started->value();
        ASSERT_TRUE(saysReady(ends.ready));
        EXPECT_EQ(statOf(helper.pid()).value(16), "3");
        if (!underAddressSanitizer) {
            QFile limits(QStringLiteral("/proc/%1/limits").arg(helper.pid()));
            ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
            EXPECT_TRUE(limits.readAll().contains("Max address space         3221225472"));
        }
        const pid_t server = launcher.forkServer();
        if (!forkedStarts[round]) {
            EXPECT_EQ(server, 0);
            EXPECT_TRUE(childrenOf(starter).contains(helper.pid())) << "started afresh";
            continue;
        }
        ASSERT_NE(server, 0);
        EXPECT_NE(server, lastServer);
        lastServer = server;
        EXPECT_TRUE(childrenOf(starter).contains(server));
        EXPECT_EQ(statusLine(helper.pid(), QStringLiteral("PPid")), QString::number(server));
        EXPECT_EQ(statOf(server).value(16), "3");
        const QString serverSocket = inodeOf(server, 3);
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(helper.pid()));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            EXPECT_NE(QFile::symLinkTarget(fds.filePath(fd)), serverSocket) << "the server's socket";
        // Ready, it has the libraries' code the server had mapped mapped too, as a started helper would
        // have: a fork copies none of it, and faulting it in page by page made its first calls slower.
        const QSet<quint64> serverCode = mappedCodePages(server);
        ASSERT_GT(serverCode.size(), 100);
        EXPECT_GT(mappedCodePages(helper.pid()).intersect(serverCode).size(), serverCode.size() * 9 / 10);
        if (round == 0) {
            // Hung up on, it ends as a started one does; its end is seen though the launcher is not its
            // parent.
            ends.socket = FileDescriptor();
            const auto exit = waitForEnd(helper);
            ASSERT_TRUE(exit);
            EXPECT_EQ(exit->code, -1);
            ::kill(server, SIGKILL);
        } else {
            ::kill(server, SIGKILL);
            EXPECT_TRUE(waitForEnd(helper)) << "ended with its server";
        }
    }
}

// Sends size bytes as one frame on socket with fd beside it (none when fd is negative); whether the whole
// frame went.
bool sendWithDescriptor(int socket, const void* bytes, size_t size, int fd) {
    return SocketMessages::send(socket, bytes, size, std::span<const int>(&fd, fd >= 0 ? 1 : 0)) ==
           ssize_t(size);
}

// The server refuses what it cannot fork for: a request without a socket, or of another size, is
// answered EINVAL and the next is read; one while another thread runs in it is answered EDEADLK and ends
// it (a fork would leave that thread out, holding whatever lock it held). A hang-up ends it.
TEST(HelperForkServer, RefusesRequestsItCannotForkFor) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    FileDescriptor ours(pair[0]);
    FileDescriptor server(pair[1]);
    const HelperForkServer::Request request;
    const FileDescriptor handed(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(sendWithDescriptor(ours.get(), &request, sizeof request, -1));
    ASSERT_TRUE(sendWithDescriptor(ours.get(), &request, 4, handed.get()));
    ASSERT_TRUE(sendWithDescriptor(ours.get(), &request, sizeof request, handed.get()));
    // A thread of its own, besides whatever threads the test program runs.
    std::promise<void> stop;
    std::thread other([done = stop.get_future()]() mutable { done.wait(); });
    EXPECT_EQ(HelperForkServer::serve(server.get()), HelperForkServer::ThreadsPresent);
    stop.set_value();
    other.join();
    for (const int expected : {EINVAL, EINVAL, EDEADLK}) {
        HelperForkServer::Reply reply;
        ASSERT_EQ(::recv(ours.get(), &reply, sizeof reply, MSG_DONTWAIT), ssize_t(sizeof reply));
        EXPECT_EQ(reply.pid, 0);
        EXPECT_EQ(reply.error, expected);
    }
    ours = FileDescriptor();
    EXPECT_EQ(HelperForkServer::serve(server.get()), HelperForkServer::HungUp);
}

// Set by the server's signal handler below: what it does to a mapping once it serves.
int changeToMake = 0;
void* changedMapping = nullptr;
int changedAck = -1;

// The server notes its pages as it begins serving and each helper maps and reads them again; one that the
// server has since unmapped or made unreadable is passed over, not read (which would kill the helper
// before it could ever say it is ready).
TEST(HelperForkServer, AHelperPassesOverAMappingGoneSinceTheServerBegan) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    for (const int change : {0, 1}) {
        SCOPED_TRACE(change == 0 ? "unmapped" : "made unreadable");
        int control[2];
        int acks[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control), 0);
        ASSERT_EQ(pipe2(acks, O_CLOEXEC), 0);
        FileDescriptor ours(control[0]);
        FileDescriptor ack(acks[0]);
        const pid_t server = fork();
        ASSERT_GE(server, 0);
        if (server == 0) {
            // The test's ends, or the server would never see the test hang up.
            ::close(control[0]);
            ::close(acks[0]);
            // A written mapping between two unwritten ones, so that it is a run of its own.
            auto* pages = static_cast<char*>(
                mmap(nullptr, 3 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
            if (pages == MAP_FAILED)
                _exit(2);
            pages[pageSize] = 1;
            changeToMake = change;
            changedMapping = pages + pageSize;
            changedAck = acks[1];
            struct sigaction onSignal {};
            onSignal.sa_handler = [](int) {
                if (changeToMake == 0)
                    syscall(SYS_munmap, changedMapping, sysconf(_SC_PAGESIZE));
                else
                    syscall(SYS_mprotect, changedMapping, sysconf(_SC_PAGESIZE), PROT_NONE);
                [[maybe_unused]] const auto wrote = ::write(changedAck, "c", 1);
            };
            sigaction(SIGUSR1, &onSignal, nullptr);
            const int status = HelperForkServer::serve(control[1]);
            if (status >= 0)
                _exit(status);
            // A helper: it says so on its socket.
            [[maybe_unused]] const auto wrote = ::write(HelperForkServer::kSocketFd, "h", 1);
            _exit(0);
        }
        ::close(control[1]);
        ::close(acks[1]);
        // A byte, or 0 at the writer's end (a crash).
        const auto byteFrom = [](int fd) {
            char byte = 0;
            const bool came = waitUntil([&] {
                pollfd readable{fd, POLLIN, 0};
                return poll(&readable, 1, 0) == 1;
            });
            return came && ::read(fd, &byte, 1) == 1 ? byte : char(0);
        };
        const auto helperSays = [&]() -> bool {
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
                return false;
            FileDescriptor helperSide(pair[1]);
            FileDescriptor side(pair[0]);
            const HelperForkServer::Request request;
            HelperForkServer::Reply reply;
            if (!sendWithDescriptor(ours.get(), &request, sizeof request, helperSide.get()) ||
                ::recv(ours.get(), &reply, sizeof reply, 0) != ssize_t(sizeof reply) || reply.pid <= 0)
                return false;
            helperSide = FileDescriptor();
            return byteFrom(side.get()) == 'h';
        };
        // The first one is forked once the server has noted its pages.
        EXPECT_TRUE(helperSays());
        ASSERT_EQ(::kill(server, SIGUSR1), 0);
        ASSERT_EQ(byteFrom(ack.get()), 'c');
        EXPECT_TRUE(helperSays());
        ours = FileDescriptor();
        int status = -1;
        if (!waitUntil([&] { return waitpid(server, &status, WNOHANG) == server; })) {
            ::kill(server, SIGKILL);
            waitpid(server, &status, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == HelperForkServer::HungUp) << status;
    }
}

// A start asked of the fork server while the launcher ends (the program quits) is answered, and neither
// the server nor any helper it forked is left.
TEST(HelperLauncher, AForkAskedWhileTheLauncherEndsLeavesNoProcess) {
    for (const bool serverUp : {false, true}) {
        SCOPED_TRACE(serverUp);
        auto launcher = std::make_unique<HelperLauncher>();
        std::vector<PageHelperEnds> ends;
        std::optional<LaunchedHelper> first;
        if (serverUp) {
            ends.push_back(pageHelper());
            auto started = startNow(*launcher, std::move(ends.back().command));
            ASSERT_TRUE(started && *started);
            first.emplace(std::move(started->value()));
        }
        const pid_t server = launcher->forkServer();
        auto answers = std::make_shared<std::atomic<int>>(0);
        auto pids = std::make_shared<std::mutex>();
        auto forked = std::make_shared<std::vector<pid_t>>();
        for (int i = 0; i < 3; ++i) {
            ends.push_back(pageHelper());
            launcher->start(std::move(ends.back().command), [=](HelperLauncher::Started started) {
                std::lock_guard<std::mutex> locked(*pids);
                if (started)
                    forked->push_back(started->pid());
                ++*answers;
            });
        }
        launcher.reset();
        EXPECT_EQ(answers->load(), 3);
        EXPECT_TRUE(waitUntil([&] { return livingChildren().isEmpty(); }));
        if (server != 0) {
            EXPECT_TRUE(
                waitUntil([&] { return statOf(server).isEmpty() || statOf(server).value(0) == "Z"; }));
        }
        if (first)
            forked->push_back(first->pid());
        for (const pid_t pid : *forked)
            EXPECT_TRUE(waitUntil([&] { return statOf(pid).isEmpty() || statOf(pid).value(0) == "Z"; }))
                << pid;
    }
}

} // namespace
