// Not a Google Benchmark: asks a backend that answers everything with a huge body (see
// scripts/reply-bounds-check) through one client call of the program, and prints what came back and
// the process's peak memory. Every call must end in a clear failure, but the offline copy, which must
// come through whole; the peak must stay far below the body's size. One call per process, so that each peak
// is that call's alone (memory a finished call leaves with the allocator would count against the next).
//   reply_bounds_check BASE_URL CALL     runs one call
//   reply_bounds_check --list            prints the calls' names, one a line
#include "assistant/AskController.h"
#include "auth/HttpAuthService.h"
#include "auth/MemorySecretStore.h"
#include "library/DocumentCache.h"
#include "library/PdfConversion.h"
#include "pdf/PdfSourceLoader.h"
#include "sync/api/APISyncTransport.h"
#include "sync/api/ActsClient.h"
#include "sync/api/AskClient.h"
#include "sync/api/CaseLawClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

qint64 kibibytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

template <typename T> QString outcome(const Result<T, TransportFailure>& result) {
    return result ? QStringLiteral("SUCCEEDED (no bound)")
                  : QStringLiteral("failed: ") + describe(result.error());
}

// QCoro::waitFor for results without a default value.
template <typename T> T await(QCoro::Task<T>&& task) {
    auto boxed = [](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> {
        co_return co_await std::move(inner);
    }(std::move(task));
    return *QCoro::waitFor(std::move(boxed));
}

QCoro::Task<std::optional<QString>> noToken() {
    co_return QStringLiteral("token");
}

QString answerOutcome(const AskController& controller) {
    const qsizetype kept = controller.messages().isEmpty() ? 0 : controller.messages().last().text.size();
    return controller.failure()
               ? QStringLiteral("failed: %1 (kept %2 characters)").arg(*controller.failure()).arg(kept)
               : QStringLiteral("SUCCEEDED (no bound), %1 characters shown").arg(kept);
}

struct Call {
    const char* name;
    std::function<QString(const QUrl& base)> run;
};

std::vector<Call> calls() {
    const auto context = [](const QUrl& base) {
        return BackendContext(base, noToken);
    };
    const QUuid space = QUuid::createUuid();
    const QString cnr = QStringLiteral("DLHC010000012024");
    return {
        {"sync",
         [=](const QUrl& base) {
             return outcome(await(APISyncTransport(context(base)).pull(space, 0)));
         }},
        {"spaces",
         [=](const QUrl& base) {
             return outcome(await(APISyncTransport(context(base)).spaces()));
         }},
        {"space-contents",
         [=](const QUrl& base) {
             return outcome(await(APISyncTransport(context(base)).spaceContents(space)));
         }},
        {"cases",
         [=](const QUrl& base) {
             return outcome(await(APISyncTransport(context(base)).cases()));
         }},
        {"central-acts",
         [=](const QUrl& base) {
             return outcome(await(ActsClient(context(base)).majorActs()));
         }},
        {"acts-search",
         [=](const QUrl& base) {
             return outcome(await(ActsClient(context(base)).search(QStringLiteral("contract"), {})));
         }},
        {"an-act",
         [=](const QUrl& base) {
             return outcome(await(ActsClient(context(base)).act(QStringLiteral("ica-1872"))));
         }},
        {"presign",
         [=](const QUrl& base) {
             return outcome(await(APISyncTransport(context(base))
                                      .uploadDocument(space, QUuid::createUuid(), QStringLiteral("Notice"),
                                                      QByteArray("%PDF-1.4"))));
         }},
        {"acts-save",
         [=](const QUrl& base) {
             return outcome(await(ActsClient(context(base)).saveSection(space, 1)));
         }},
        {"conversion",
         [](const QUrl& base) {
             ApiSession session;
             session.baseURL = base;
             session.token = noToken;
             const auto pdf = await(PdfConversion::convert(session, "letter", QStringLiteral("letter.docx")));
             return pdf ? QStringLiteral("SUCCEEDED (no bound)") : QStringLiteral("failed (no PDF)");
         }},
        {"sign-in",
         [](const QUrl& base) {
             HttpAuthService auth(AuthConfig{base.resolved(QUrl(QStringLiteral("identity")))},
                                  std::make_shared<MemorySecretStore>());
             const auto user = await(auth.signIn(QStringLiteral("a@example.in"), QStringLiteral("secret")));
             return user ? QStringLiteral("SUCCEEDED (no bound)")
                         : QStringLiteral("failed: ") + user.error().description;
         }},
        {"case-law-search",
         [=](const QUrl& base) {
             return outcome(await(CaseLawClient(context(base)).search(QStringLiteral("bail"), false, false)));
         }},
        {"judgment",
         [=](const QUrl& base) {
             return outcome(await(CaseLawClient(context(base)).judgment(QStringLiteral("sc"), 1)));
         }},
        {"judgment-pdf",
         [=](const QUrl& base) {
             return outcome(await(CaseLawClient(context(base)).pdf(QStringLiteral("sc"), 1)));
         }},
        {"document-open",
         [](const QUrl& base) {
             const QUrl url = base.resolved(QUrl(QStringLiteral("files/document.pdf")));
             auto opened = await(PdfSourceLoader::open(DocumentSource::remote(url)));
             return opened ? QStringLiteral("SUCCEEDED (no bound)")
                           : QStringLiteral("failed: ") + pdfOpenFailureText(opened.error());
         }},
        // The offline copy may be as large as any document (a gigabyte): it goes to disk whole, and
        // only the memory it holds on the way counts here.
        {"offline-copy",
         [](const QUrl& base) {
             QTemporaryDir documents;
             QNetworkAccessManager network;
             const QUrl url = base.resolved(QUrl(QStringLiteral("files/document.pdf")));
             auto copy = await(DocumentCache(documents.path()).download(1, url, network));
             return copy ? QStringLiteral("copied whole to disk (%1 MB)")
                               .arg(QFileInfo(copy->toLocalFile()).size() >> 20)
                         : QStringLiteral("failed: kind %1 %2")
                               .arg(int(copy.error().kind))
                               .arg(copy.error().description);
         }},
        {"quick-action",
         [=](const QUrl& base) {
             const auto controller = AskController::create(context(base), space, cnr, std::nullopt);
             QCoro::waitFor(controller->runQuickAction(CaseQuickAction::Summary));
             return answerOutcome(*controller);
         }},
        // The server streams answer pieces, or under "line/" one line that never ends.
        {"question-pieces",
         [=](const QUrl& base) {
             const auto controller = AskController::create(context(base), space, cnr, std::nullopt);
             QCoro::waitFor(controller->ask(QStringLiteral("What is the limitation period?")));
             return answerOutcome(*controller);
         }},
        {"question-one-line",
         [=](const QUrl& base) {
             const QUrl lineBase = base.resolved(QUrl(QStringLiteral("line/")));
             const auto controller = AskController::create(context(lineBase), space, cnr, std::nullopt);
             QCoro::waitFor(controller->ask(QStringLiteral("What is the limitation period?")));
             return answerOutcome(*controller);
         }},
    };
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<Call> all = calls();
    if (argc == 2 && qstrcmp(argv[1], "--list") == 0) {
        for (const Call& call : all)
            std::printf("%s\n", call.name);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: reply_bounds_check BASE_URL CALL | reply_bounds_check --list\n");
        return 2;
    }
    const QUrl base(QString::fromLocal8Bit(argv[1]));
    for (const Call& call : all) {
        if (qstrcmp(call.name, argv[2]) != 0)
            continue;
        const qint64 before = kibibytes("VmHWM:");
        QElapsedTimer timer;
        timer.start();
        const QString what = call.run(base);
        const bool failed = what.startsWith(QLatin1String("failed"));
        std::printf("%-18s peak %6.1f MB (%5.1f before)  %6lld ms  %s\n", call.name,
                    double(kibibytes("VmHWM:")) / 1024, double(before) / 1024, qint64(timer.elapsed()),
                    qPrintable(what.left(200)));
        // The offline copy alone takes a large body whole: it goes to disk, and must get there.
        const int code = failed == (qstrcmp(call.name, "offline-copy") != 0) ? 0 : 1;
        // Ends without tearing Qt down. The network thread may still be dropping the abandoned reply;
        // a manager's end waits only 5 s for it, and on a loaded machine it then posts into a main
        // thread whose event loop is gone (a crash after the call's line was printed).
        std::fflush(stdout);
        std::_Exit(code);
    }
    std::fprintf(stderr, "no call named %s (see --list)\n", argv[2]);
    return 2;
}
