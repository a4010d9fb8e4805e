// Not a Google Benchmark: asks a backend that answers everything with a huge body (see
// scripts/reply-bounds-check) through each client the program uses, and prints per call what came
// back and the process's peak memory during it. Every call must end in a clear failure, and the
// peak stay far below the body's size.
#include "APISyncTransport.h"
#include "ActsClient.h"
#include "AskClient.h"
#include "CaseLawClient.h"
#include "assistant/AskController.h"
#include "pdf/PdfSourceLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <cstdio>
#include <functional>

namespace {

qint64 peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The peak is measured from here on (the kernel's "clear_refs" 5 resets it).
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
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

int failures = 0;

void check(const char* name, const std::function<QString()>& call) {
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const QString what = call();
    if (!what.startsWith(QLatin1String("failed")))
        ++failures;
    std::printf("%-22s peak %6.1f MB  %6lld ms  %s\n", name, double(peakKiB()) / 1024,
                qint64(timer.elapsed()), qPrintable(what.left(160)));
    std::fflush(stdout);
}

QCoro::Task<std::optional<QString>> noToken() {
    co_return QStringLiteral("token");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: reply_bounds_check BASE_URL\n");
        return 2;
    }
    const QUrl base(QString::fromLocal8Bit(argv[1]));
    const BackendContext context(base, noToken);
    APISyncTransport sync(context);
    const ActsClient acts(context);
    const CaseLawClient caseLaw(context);
    const QUuid space = QUuid::createUuid();
    std::printf("at start: peak %.1f MB\n", double(peakKiB()) / 1024);

    check("sync", [&] { return outcome(await(sync.pull(space, 0))); });
    check("spaces", [&] { return outcome(await(sync.spaces())); });
    check("space contents", [&] { return outcome(await(sync.spaceContents(space))); });
    check("cases", [&] { return outcome(await(sync.cases())); });
    check("central acts", [&] { return outcome(await(acts.majorActs())); });
    check("acts search", [&] { return outcome(await(acts.search(QStringLiteral("contract"), {}))); });
    check("an Act", [&] { return outcome(await(acts.act(QStringLiteral("ica-1872")))); });
    check("case-law search",
          [&] { return outcome(await(caseLaw.search(QStringLiteral("bail"), false, false))); });
    check("judgment", [&] { return outcome(await(caseLaw.judgment(QStringLiteral("sc"), 1))); });
    check("judgment pdf", [&] { return outcome(await(caseLaw.pdf(QStringLiteral("sc"), 1))); });
    check("document download", [&] {
        const QUrl url = base.resolved(QUrl(QStringLiteral("files/document.pdf")));
        auto opened = await(PdfSourceLoader::open(DocumentSource::remote(url)));
        return opened ? QStringLiteral("SUCCEEDED (no bound)")
                      : QStringLiteral("failed: ") + pdfOpenFailureText(opened.error());
    });
    const auto controller =
        AskController::create(context, space, QStringLiteral("DLHC010000012024"), std::nullopt);
    check("quick action", [&] {
        QCoro::waitFor(controller->runQuickAction(CaseQuickAction::Summary));
        return controller->failure()
                   ? QStringLiteral("failed: ") + *controller->failure()
                   : QStringLiteral("SUCCEEDED (no bound), %1 characters shown")
                         .arg((controller->messages().isEmpty() ? 0
                                                                : controller->messages().last().text.size()));
    });
    check("question", [&] {
        QCoro::waitFor(controller->ask(QStringLiteral("What is the limitation period?")));
        return controller->failure()
                   ? QStringLiteral("failed: ") + *controller->failure() +
                         QStringLiteral(" (kept %1 characters)")
                             .arg((controller->messages().isEmpty()
                                       ? 0
                                       : controller->messages().last().text.size()))
                   : QStringLiteral("SUCCEEDED (no bound), %1 characters shown")
                         .arg((controller->messages().isEmpty() ? 0
                                                                : controller->messages().last().text.size()));
    });
    std::printf("%d call(s) without a clear failure\n", failures);
    return failures == 0 ? 0 : 1;
}
