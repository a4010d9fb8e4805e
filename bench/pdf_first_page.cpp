// One whole process for the PDF benchmark's start-to-first-page figure: starts, opens a PDF in the
// reader's view (1440x900) as the program does, paints the first page and exits as the program does
// (waiting for no render of the page below that may have begun). With --bare it only shows an empty
// window of the same size and exits after its first paint: what any Qt program costs. With --whole-page it
// waits for the whole first page (the view may paint first the part on screen, rendered alone); with --find
// NEEDLE it searches the whole document for NEEDLE from the moment the document is shown, prints the number
// of hits and exits once the search is done. Run by pdf_bench and pdf_corpus_bench, which time it from start
// to exit against `mutool draw` of the same page (and `mutool draw -F txt | grep` of the whole text). With
// PDF_FIRST_PAGE_PHASES=1 in the environment it prints, on stderr, the wall-clock time (ms since the epoch)
// at which each phase ends, to find where a whole run's time goes. With PDF_FIRST_PAGE_SPAWNED_NS (the
// monotonic clock's nanoseconds when its runner started it) it prints "painted-after-ms N" at the first
// paint: the time a user waits, without the process's end that the whole run also times. As the program,
// it reads the document's text with its text helpers once the first pages are painted and keeps it in the
// user's cache folder; PDF_FIRST_PAGE_TEXT_CACHE=DIR keeps it under DIR instead, and PDF_FIRST_PAGE_TEXT=none
// reads none (QtPdf searches every page alone). As the program, it opens documents with its page helpers,
// one started ahead at its start; PDF_FIRST_PAGE_ENGINE=in-process opens them with the engine in this
// process instead (the anchor of pdf_engine_bench).

#include "FontConfigPreload.h"
#include "pdf/PdfSourceLoader.h"
#include "pdf/ReaderPDFView.h"
#include "pdfengine/PageRenderer.h"
#include "pdfengine/PdfEngineThreads.h"
#include "pdfengine/PdfSearchWarningFilter.h"
#include "pdfengine/helper/PdfEngineHelpers.h"
#include "pdfengine/text/PageTextCache.h"
#include "pdfengine/text/PageTextReading.h"
#include "pdfengine/text/TextHelperPool.h"

#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

double monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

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
            static const QByteArray spawned = qgetenv("PDF_FIRST_PAGE_SPAWNED_NS");
            if (!spawned.isEmpty())
                std::printf("painted-after-ms %.3f\n", (monotonicNs() - spawned.toDouble()) / 1e6);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }
};

// With PDF_FIRST_PAGE_WAIT_FOR_TEXT=1, what a run waits for before it ends: its search, and the reading
// of the document's text, which its renderer starts only once the first pages are painted (a short
// file's search may be done before that).
class TextWait : public QObject {
public:
    explicit TextWait(bool waitForText) : m_waitForText(waitForText) {}

    void searchFinished() {
        m_searchDone = true;
        quitWhenDone();
    }
    // The renderer's children: its text reading is one, made when the reading starts.
    void watch(PageRenderer* renderer) {
        m_renderer = renderer;
        if (m_renderer && m_waitForText)
            m_renderer->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The child is being made: looked at once it is.
        if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [this] { readingStarted(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void readingStarted() {
        PageTextReading* reading = m_renderer ? m_renderer->textReading() : nullptr;
        if (!reading || m_reading == reading)
            return;
        m_reading = reading;
        if (reading->isFinished())
            m_textDone = true;
        else
            connect(reading, &PageTextReading::finished, this, [this] {
                m_textDone = true;
                quitWhenDone();
            });
        quitWhenDone();
    }

    void quitWhenDone() {
        if (m_searchDone && (!m_waitForText || m_textDone))
            QCoreApplication::quit();
    }

    bool m_waitForText;
    bool m_searchDone = false;
    bool m_textDone = false;
    PageRenderer* m_renderer = nullptr;
    PageTextReading* m_reading = nullptr;
};

QCoro::Task<void> open(ReaderPDFView* view, QString path, std::optional<QString> needle, TextWait* wait,
                       std::shared_ptr<PdfEngine> engine) {
    PdfSourceLoader::Opened opened =
        co_await PdfSourceLoader::open(DocumentSource::local(QUrl::fromLocalFile(path)), nullptr, engine);
    if (!opened) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        QCoreApplication::exit(1);
        co_return;
    }
    phase("opened");
    view->setDocument(*opened);
    wait->watch(view->renderer());
    phase("document-set");
    if (needle)
        view->find(*needle);
}

int run(int argc, char** argv) {
    Ended end{"application-ended"};
    // As the program's main: the font configuration loads beside the application's making, and QtPdf's
    // search says nothing of what it does not find.
    const FontConfigPreload fonts;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
    const PdfSearchWarningFilter searchWarnings;
    QApplication app(argc, argv);
    phase("application-made");
    QStringList arguments = app.arguments();
    const bool wholePage = arguments.size() == 3 && arguments[1] == QLatin1String("--whole-page");
    std::optional<QString> needle;
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--find"))
        needle = arguments[2];
    if (wholePage || needle)
        arguments.remove(1, needle ? 2 : 1);
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: pdf_first_page [--whole-page | --find NEEDLE] FILE | --bare\n");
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
    // As the program does: its end does not wait for renders nobody wants, and a page helper is
    // started ahead.
    PdfEngineThreads::leaveRunningWorkAtExit();
    const std::shared_ptr<PdfEngine> engine = qgetenv("PDF_FIRST_PAGE_ENGINE") == "in-process"
                                                  ? PdfEngine::inProcess()
                                                  : std::shared_ptr<PdfEngine>(PdfEngineHelpers::shared());
    PageTextSupply text;
    if (qgetenv("PDF_FIRST_PAGE_TEXT") != "none") {
        const QString folder = qEnvironmentVariable("PDF_FIRST_PAGE_TEXT_CACHE");
        text.helpers = std::make_shared<TextHelperPool>();
        text.cache = std::make_shared<const PageTextCache>(
            folder.isEmpty() ? PageTextCache::defaultFolder() : folder, QStringLiteral("benchmark"));
    }
    int code = 0;
    {
        Ended viewEnd{"view-ended"};
        ReaderPDFView view;
        view.setTextSupply(text);
        view.resize(1440, 900);
        view.show();
        phase("view-shown");
        // PDF_FIRST_PAGE_WAIT_FOR_TEXT=1: the end waits for every page's text too (to keep it).
        TextWait wait(text.helpers && !qEnvironmentVariableIsEmpty("PDF_FIRST_PAGE_WAIT_FOR_TEXT"));
        if (needle) {
            QObject::connect(&view, &ReaderPDFView::searchFinished, &view, [&view, &wait] {
                std::printf("%d\n", view.searchHitCount());
                phase("search-finished");
                wait.searchFinished();
            });
        }
        QObject::connect(&view, &ReaderPDFView::pageRendered, &view, [&view, &firstPaint, wholePage, needle] {
            if (!needle && (wholePage ? view.isRendered(0) : view.isShown(0))) {
                phase("first-page-rendered");
                view.viewport()->installEventFilter(&firstPaint);
                view.viewport()->repaint();
            }
        });
        QTimer::singleShot(0, &view, [&view, path = arguments[1], needle, &wait, engine] {
            open(&view, path, needle, &wait, engine);
        });
        code = app.exec();
        phase("event-loop-left");
    }
    return code;
}

} // namespace

int main(int argc, char** argv) {
    phase("main");
    // Ends as the program's main does.
    return PdfEngineThreads::exitProcess(run(argc, argv));
}
