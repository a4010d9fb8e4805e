// A program for the tests that kill a program at any moment while its helpers start and are paused:
// tavrin-helper-kill-target launcher
// starts `sleep` helpers through a HelperLauncher without end, at most four at a time (the oldest let go
// of first, which kills it), stopping every other one with SIGSTOP the moment it is started (before it
// has left the dynamic loader). It writes "started PID" for each helper, and ends normally (returning
// from main) when anything arrives on its standard input.

#include "pdfengine/PdfEngineThreads.h"
#include "pdfengine/process/HelperLauncher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <deque>
#include <unistd.h>

namespace {

void startSleepers(HelperLauncher& launcher, QObject& context, std::deque<LaunchedHelper>& running,
                   int& started) {
    HelperCommand command;
    command.program = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    command.arguments = {QStringLiteral("1000")};
    const bool stopAtOnce = started++ % 2 == 0;
    launcher.start(command, [stopAtOnce](HelperLauncher::Started helper) {
        if (helper && stopAtOnce)
            helper->signal(SIGSTOP);
        // Handed on to the main thread, as a program would.
        QMetaObject::invokeMethod(qApp, [helper = std::make_shared<HelperLauncher::Started>(
                                             std::move(helper))] { Q_UNUSED(helper); });
    });
    // Also started for the main thread, the way the program takes its helpers.
    launcher.start(command, &context, [&](HelperLauncher::Started helper) {
        if (!helper) {
            std::fprintf(stderr, "%s\n", qPrintable(helper.error()));
            QCoreApplication::exit(1);
            return;
        }
        if (started % 3 == 0)
            helper->signal(SIGSTOP);
        std::printf("started %d\n", int(helper->pid()));
        std::fflush(stdout);
        running.push_back(std::move(helper).value());
        while (running.size() > 4)
            running.pop_front();
        startSleepers(launcher, context, running, started);
    });
}

} // namespace

int main(int argc, char* argv[]) {
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        PdfEngineThreads::leaveRunningWorkAtExit();
        HelperLauncher launcher;
        std::deque<LaunchedHelper> running;
        int started = 0;
        QObject context;
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        startSleepers(launcher, context, running, started);
        code = app.exec();
    }
    return PdfEngineThreads::exitProcess(code);
}
