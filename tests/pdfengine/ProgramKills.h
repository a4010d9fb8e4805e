#pragma once

// Ends a program that starts helpers at random moments, in every way a program ends, and looks for
// helpers it left behind: what the tests of helper processes share.

#include "AsyncTest.h"
#include "ChildProcesses.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace programkills {

// Runs `program` with `arguments` `rounds` times. Each run writes "started …" for each helper it starts;
// after a random number of them (1 to maxStarted) it is killed (SIGKILL), crashed (SIGSEGV), aborted
// (SIGABRT) or told to end (a line on its standard input, when it returns from main), in turn. Each run
// has a mark in its environment, which its helpers inherit: every process still carrying it once the
// program is gone is a helper left behind, found whatever its state (started, stopped, not reported).
// A run told to end must exit with 0 and write nothing on its standard error. Helpers still there 10 s
// after their program fail the test; the longest time any outlived it is printed.
inline void killAtRandomMoments(const QString& program, const QStringList& arguments, int rounds,
                                int maxStarted) {
    const int ways[] = {SIGKILL, SIGSEGV, SIGABRT, 0};
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    SCOPED_TRACE(seed);
    qint64 slowest = 0;
    for (int round = 0; round < rounds; ++round) {
        const int way = ways[round % 4];
        const int after = std::uniform_int_distribution<int>(1, maxStarted)(random);
        SCOPED_TRACE(QStringLiteral("round %1, ended by %2 after %3 helpers started")
                         .arg(round)
                         .arg(way)
                         .arg(after)
                         .toStdString());
        const QString value = QStringLiteral("%1-%2").arg(seed).arg(round);
        const QByteArray mark = "TAVRIN_HELPER_MARK=" + value.toLatin1();
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVRIN_HELPER_MARK"), value);
        run.setProcessEnvironment(environment);
        if (way != 0)
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(program, arguments);
        EXPECT_TRUE(run.waitForStarted());
        int seen = 0;
        while (seen < after && run.state() == QProcess::Running) {
            if (!run.canReadLine() && !run.waitForReadyRead(60000))
                break;
            while (run.canReadLine())
                seen += run.readLine().startsWith("started ") ? 1 : 0;
        }
        EXPECT_GE(seen, after);
        if (way == 0) {
            run.write("end\n");
            run.closeWriteChannel();
        } else {
            ::kill(pid_t(run.processId()), way);
        }
        EXPECT_TRUE(run.waitForFinished(60000));
        if (way == 0) {
            EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run.exitCode(), 0);
            // (Qt's note about the test machine's missing runtime folder aside.)
            QByteArray said;
            for (const QByteArray& line : run.readAllStandardError().split('\n')) {
                if (!line.isEmpty() && !line.startsWith("QStandardPaths: XDG_RUNTIME_DIR"))
                    said += line + '\n';
            }
            EXPECT_EQ(said, QByteArray());
        }
        QElapsedTimer gone;
        gone.start();
        EXPECT_TRUE(waitUntil([&] { return childprocesses::processesWithEnvironment(mark).isEmpty(); },
                              std::chrono::seconds(10)))
            << childprocesses::processesWithEnvironment(mark).size() << " helpers left";
        slowest = std::max(slowest, gone.elapsed());
    }
    std::printf("the slowest program's helpers were gone %lld ms after it\n", slowest);
}

} // namespace programkills
