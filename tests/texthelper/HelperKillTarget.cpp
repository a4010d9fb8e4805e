// A program for the tests that end a program at any moment while its helpers start and are paused. It
// writes "started N" as helpers start and ends normally (returning from main as the program's main
// does, with helpers running) when anything arrives on its standard input.
//   tavrin-helper-kill-target launcher
// starts `sleep` helpers through a HelperLauncher without end, at most four held at a time (the oldest
// let go of first, which kills it), stopping every other one with SIGSTOP the moment it is started
// (before it has left the dynamic loader).
//   tavrin-helper-kill-target launcher forked
// the same with page helpers forked by the launcher's fork server (tavrin-pdf-helper --fork-server).
//   tavrin-helper-kill-target text FILE
// reads FILE's text as the program does (the program's text helpers, tavrin-pdf-text, started by a
// renderer once its first page is painted, paused by every render) while pages are rendered without
// end, and opens it again, with a new renderer, every time its text has been read.

#include "pdfengine/PageRenderer.h"
#include "pdfengine/PdfEngineThreads.h"
#include "pdfengine/helper/PdfEngineHelpers.h"
#include "pdfengine/process/HelperLauncher.h"
#include "pdfengine/text/PageTextReading.h"
#include "pdfengine/text/TextHelperPool.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// "launcher forked": page helpers forked by the launcher's fork server instead of `sleep`, each held
// waiting for its document (the program's end of its socket kept for the last few).
bool forkedHelpers = false;
std::deque<FileDescriptor> keptSockets;

HelperCommand sleeperCommand() {
    HelperCommand command;
    if (!forkedHelpers) {
        command.program = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        command.arguments = {QStringLiteral("1000")};
        return command;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    keptSockets.emplace_back(ends[0]);
    while (keptSockets.size() > 12)
        keptSockets.pop_front();
    command.program = PdfEngineHelpers::defaultProgram();
    command.forkServerArguments = {QStringLiteral("--fork-server")};
    command.hand(3, std::make_shared<const FileDescriptor>(ends[1]));
    return command;
}

void startSleepers(HelperLauncher& launcher, QObject& context, std::deque<LaunchedHelper>& running,
                   int& started) {
    const HelperCommand command = sleeperCommand();
    const bool stopAtOnce = started++ % 2 == 0;
    launcher.start(command, [stopAtOnce](HelperLauncher::Started helper) {
        if (helper && stopAtOnce)
            helper->signal(SIGSTOP);
        // Handed on to the main thread, which lets go of it.
        QMetaObject::invokeMethod(qApp, [helper = std::make_shared<HelperLauncher::Started>(
                                             std::move(helper))] { Q_UNUSED(helper); });
    });
    launcher.start(sleeperCommand(), &context, [&](HelperLauncher::Started helper) {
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

// Renders FILE's pages one after another for ever, reading its text, and opens it anew once read.
class TextReader : public QObject {
public:
    TextReader(QString path, std::shared_ptr<TextHelperPool> helpers)
        : m_path(std::move(path)), m_helpers(std::move(helpers)) {
        connect(&m_watch, &QTimer::timeout, this, &TextReader::report);
        m_watch.start(2);
        open();
    }

private:
    void open() {
        auto loaded = PdfDocument::load(m_path);
        if (!loaded) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(m_path));
            QCoreApplication::exit(1);
            return;
        }
        m_renderer = std::make_unique<PageRenderer>(std::shared_ptr<PdfDocument>(std::move(loaded).value()),
                                                    PageTextSupply{m_helpers, nullptr});
        connect(m_renderer.get(), &PageRenderer::rendered, this, [this](int page) {
            m_renderer->startReadingAhead();
            if (PageTextReading* reading = m_renderer->textReading(); reading && reading->isFinished()) {
                QTimer::singleShot(0, this, &TextReader::open);
                return;
            }
            const int next = (page + 1) % m_renderer->document()->pageCount();
            m_renderer->setWanted({{next, QSize(200 + next % 7, 260)}});
        });
        m_renderer->setWanted({{0, QSize(200, 260)}});
    }

    void report() {
        while (m_reported < m_helpers->started()) {
            std::printf("started %d\n", ++m_reported);
            std::fflush(stdout);
        }
    }

    QString m_path;
    std::shared_ptr<TextHelperPool> m_helpers;
    std::unique_ptr<PageRenderer> m_renderer;
    QTimer m_watch;
    int m_reported = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    int code = 0;
    {
        QGuiApplication app(argc, argv);
        PdfEngineThreads::leaveRunningWorkAtExit();
        const QStringList arguments = QCoreApplication::arguments();
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        if (arguments.value(1) == QLatin1String("text") && arguments.size() == 3) {
            TextHelperSettings settings;
            settings.niceness = 0; // the machine is busy with other tests
            TextReader reader(arguments[2], std::make_shared<TextHelperPool>(settings));
            code = app.exec();
        } else {
            forkedHelpers = arguments.value(2) == QLatin1String("forked");
            HelperLauncher launcher;
            std::deque<LaunchedHelper> running;
            int started = 0;
            QObject context;
            startSleepers(launcher, context, running, started);
            code = app.exec();
        }
    }
    return PdfEngineThreads::exitProcess(code);
}
