// tavrin-standin: the stand-in backend for local runs and scripts.
//   tavrin-standin --data DIR --port N [--demo] [--dev]  serve until interrupted
//   tavrin-standin --data DIR --issue-token USER_ID [--verified]   print a bearer token and exit
#include "StandinServer.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr int kMallocArenas = 8;
int g_signalFds[2];

void onSignal(int) {
    char byte = 1;
    [[maybe_unused]] auto written = ::write(g_signalFds[0], &byte, 1);
}
} // namespace

int main(int argc, char* argv[]) {
    // glibc gives each thread that finds the others' heaps busy an arena of its own, up to eight per
    // core, and reserves 64 MB of address space for each: some sixty workers signing in at once
    // would reserve gigabytes, and under an address-space limit a sign-in then fails to allocate
    // and the process ends. A few arenas serve the workers as well. MALLOC_ARENA_MAX, when set,
    // says otherwise.
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        ::mallopt(M_ARENA_MAX, kMallocArenas);
    // The stand-in draws its demo PDFs with QPdfWriter, which needs fonts but never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavrin stand-in backend"));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data folder."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."),
                                        QStringLiteral("N"), QStringLiteral("8765"));
    const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Seed the demo account."));
    const QCommandLineOption devOption(
        QStringLiteral("dev"),
        QStringLiteral("Development only: also serve GET /identity/dev/outbox (every mailed link and phone "
                       "code) and POST /identity/dev/firm-keys (set a firm key for any number). They need "
                       "no sign-in, so anyone who can reach the port can read codes and sign in as anyone."));
    const QCommandLineOption tokenOption(QStringLiteral("issue-token"),
                                         QStringLiteral("Print a bearer token for USER_ID and exit."),
                                         QStringLiteral("USER_ID"));
    const QCommandLineOption verifiedOption(
        QStringLiteral("verified"), QStringLiteral("With --issue-token: the email address is verified."));
    parser.addOptions({dataOption, portOption, demoOption, devOption, tokenOption, verifiedOption});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(dataOption)) {
        err << "tavrin-standin: --data DIR is required\n";
        return 2;
    }
    standin::StandinOptions options;
    options.dataDir = parser.value(dataOption);
    options.port = quint16(parser.value(portOption).toUInt());

    if (parser.isSet(tokenOption)) {
        standin::StandinServer server(options);
        QTextStream(stdout) << server.issueToken(parser.value(tokenOption), QStringLiteral("password"),
                                                 parser.isSet(verifiedOption))
                            << '\n';
        return 0;
    }

    options.demo = parser.isSet(demoOption);
    options.developmentRoutes = parser.isSet(devOption);
    // Idle connections wait without a worker but each holds a descriptor: take all the system
    // allows (a soft limit of 1,024 would be reached by a thousand idle clients).
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    standin::StandinServer server(options);
    if (!server.start()) {
        err << "tavrin-standin: " << server.failure() << '\n';
        return 1;
    }
    QTextStream(stdout) << "tavrin-standin: serving " << server.origin() << " from " << options.dataDir
                        << Qt::endl;

    // Stop cleanly on SIGINT/SIGTERM: the handler only writes a byte; the event loop does the rest.
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds);
    QSocketNotifier notifier(g_signalFds[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const int rc = app.exec();
    // stop() interrupts queries, releases held replies and shuts every connection, so it returns
    // at once; should anything still hold it, the process ends anyway within a second (the
    // database is crash-safe).
    std::thread([rc] {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        std::_Exit(rc);
    }).detach();
    server.stop();
    return rc;
}
