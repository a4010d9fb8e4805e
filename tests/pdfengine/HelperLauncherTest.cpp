#include "pdfengine/process/HelperLauncher.h"

#include "AsyncTest.h"
#include "ChildProcesses.h"
#include "ProgramKills.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <sys/syscall.h>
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
// environment (from the program's), so that one not yet reported is found too.
TEST(HelperLauncher, NoHelperOutlivesItsProgramWhateverWayItEnds) {
    // A helper left behind fails the kill's own wait; how soon they went is printed, not held to a
    // bound in real time, which a loaded machine stretches.
    programkills::killAtRandomMoments(QStringLiteral(TAVRIN_HELPER_KILL_TARGET), {QStringLiteral("launcher")},
                                      20, 12);
}

} // namespace
