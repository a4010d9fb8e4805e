// One whole process for the PDF benchmark's start-to-first-page figure: starts, opens a PDF in the
// reader's view (1440x900) as the program does, paints the first page and exits as the program does
// (waiting for no render of the page below that may have begun). With --bare it only
// shows an empty window of the same size and exits after its first paint: what any Qt program costs.
// Run by pdf_bench, which times it from start to exit against `mutool draw` of the same page.
// With PDF_FIRST_PAGE_PHASES=1 in the environment it prints, on stderr, the wall-clock time (ms since
// the epoch) at which each phase ends, to find where a whole run's time goes.

#include "pdf/PdfEngineThreads.h"
#include "pdf/PdfSourceLoader.h"
#include "pdf/ReaderPDFView.h"

#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void phase(const char* name) {
    static const bool on = std::getenv("PDF_FIRST_PAGE_PHASES") != nullptr;
    if (!on)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "phase %s %.1f\n", name, double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6);
}

// Marks when the locals made after it have ended.
struct Ended {
    const char* name;
    ~Ended() { phase(name); }
};

// Quits at the first paint of the object it watches.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            phase("first-page-painted");
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }
};

QCoro::Task<void> open(ReaderPDFView* view, QString path) {
    PdfSourceLoader::Opened opened =
        co_await PdfSourceLoader::open(DocumentSource::local(QUrl::fromLocalFile(path)));
    if (!opened) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        QCoreApplication::exit(1);
        co_return;
    }
    phase("opened");
    view->setDocument(*opened);
    phase("document-set");
}

int run(int argc, char** argv) {
    Ended end{"application-ended"};
    QApplication app(argc, argv);
    phase("application-made");
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: pdf_first_page FILE | --bare\n");
        return 2;
    }
    FirstPaint firstPaint;
    if (arguments[1] == QLatin1String("--bare")) {
        QWidget window;
        window.resize(1440, 900);
        window.installEventFilter(&firstPaint);
        window.show();
        return app.exec();
    }
    // As the program does: its end does not wait for renders nobody wants.
    PdfEngineThreads::leaveRunningWorkAtExit();
    Ended viewEnd{"view-ended"};
    ReaderPDFView view;
    view.resize(1440, 900);
    view.show();
    phase("view-shown");
    QObject::connect(&view, &ReaderPDFView::pageRendered, &view, [&view, &firstPaint] {
        if (view.isShown(0)) {
            phase("first-page-rendered");
            view.viewport()->installEventFilter(&firstPaint);
            view.viewport()->repaint();
        }
    });
    QTimer::singleShot(0, &view, [&view, path = arguments[1]] { open(&view, path); });
    const int code = app.exec();
    phase("event-loop-left");
    return code;
}

} // namespace

int main(int argc, char** argv) {
    phase("main");
    // Ends as the program's main does.
    return PdfEngineThreads::exitProcess(run(argc, argv));
}
