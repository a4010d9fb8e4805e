#include "TerminationSignals.h"

#include "AsyncTest.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

int g_previousHandlerCalls = 0;

// Each signal the system sends to end the program reaches the event loop as a request, and no longer
// ends the process; once the object is gone, the handlers before it are back.
TEST(TerminationSignals, EachSignalToEndIsARequestFromTheEventLoopWhileItLives) {
    struct sigaction previous {};
    previous.sa_handler = [](int) {
        ++g_previousHandlerCalls;
    };
    sigemptyset(&previous.sa_mask);
    struct sigaction saved {};
    ::sigaction(SIGHUP, &previous, &saved);
    {
        TerminationSignals termination;
        QSignalSpy requested(&termination, &TerminationSignals::requested);
        for (const int signal : TerminationSignals::kSignals) {
            SCOPED_TRACE(signal);
            requested.clear();
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_TRUE(requested.isEmpty()) << "reported from the event loop, not from the handler";
            ASSERT_TRUE(waitUntil([&] { return !requested.isEmpty(); }));
            EXPECT_EQ(requested.takeFirst().at(0).toInt(), signal);
        }
        // Two before the loop runs: both.
        ::raise(SIGTERM);
        ::raise(SIGINT);
        ASSERT_TRUE(waitUntil([&] { return requested.size() == 2; }));
        EXPECT_EQ(requested[0].at(0).toInt(), SIGTERM);
        EXPECT_EQ(requested[1].at(0).toInt(), SIGINT);
        EXPECT_EQ(g_previousHandlerCalls, 0);
    }
    ::raise(SIGHUP);
    EXPECT_EQ(g_previousHandlerCalls, 1);
    ::sigaction(SIGHUP, &saved, nullptr);
}

} // namespace

namespace {

// Whether process `pid` handles `signal` itself (the "SigCgt" mask of /proc/<pid>/status).
bool catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// The program itself, ended as a desktop logout ends it: it quits as from Ctrl+Q, with exit code 0,
// rather than being killed by the signal.
TEST(TerminationSignals, TheProgramEndsNormallyOnSigterm) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TAVRIN_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    // Once it handles SIGTERM itself, its event loop is about to run or running.
    ASSERT_TRUE(waitUntil([&] { return catches(program.processId(), SIGTERM); }, std::chrono::seconds(60)));
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(60'000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
