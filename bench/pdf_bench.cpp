// The PDF view's costs on a 1,000-page text PDF and a 300-page scanned-image PDF, both written with
// QPdfWriter into a temporary folder at start: open to first page rendered, one page at 2x, scrolling
// at 120 px per frame while pages render (GUI time per step with its tail, and frames that show blank
// paper), how late renders come while a search reads every page's text, peak memory over a
// scroll through every page, and search (first hit, all pages, and the longest the GUI thread went
// without handling events).
//
// Anchors, run in the same process tree on the same files and pixel widths:
// - `mutool draw -q -w W F N`: process start, open, render page N at width W; no output is written.
// - `pdftoppm -f N -l N -scale-to-x W -scale-to-y -1 F > /dev/null`: process start, open, render, and
//   the raw PPM written to /dev/null (no compression).
// - `mutool draw -q -F txt -o - F | grep -c -i WORD`: both processes, text of every page, the count.
// The BM_OpenToFirstPageRendered, BM_RenderPageAt2x and BM_Search figures are in-process: they leave out
// process start, which those anchors include; compare them with the anchors only as a bound. The fair
// pairs are:
// - BM_WholeProcessFirstPage: whole process against whole process, each run from start to exit:
//   pdf_first_page (start, open the file in the reader's view, first page painted, exit), `mutool draw`
//   of the same page, and bare_window of the view's size, 1440x900 (a program linking Qt Widgets alone:
//   start, first paint of an empty window, exit). The former anchor, pdf_first_page --bare (an empty
//   window in a program that links all the project's libraries), is timed beside them as linked_bare.
// - BM_InProcessFirstPage: our in-process PdfDocument::load (page tree and QtPdf's load) and first page
//   render, against the render time mutool reports for that page itself (`-s t`: its page load and
//   render, without process start or opening the file).
// Both alternate the programs round by round, in a rotating order, and report medians, 90th
// percentiles and worst runs, the ratios of the medians, and the machine's load average before and
// after. Other timed cases run five times and report the median (and mean, spread).
// Run from a Release build: ./pdf_bench (pdf_first_page and bare_window must lie beside it).

#include "PdfBenchSupport.h"
#include "ProcessRuns.h"
#include "pdf/PageLayout.h"
#include "pdf/PdfSourceLoader.h"
#include "pdf/ReaderPDFView.h"
#include "pdfengine/PdfDocument.h"
#include "pdfengine/PdfEngineDocument.h"
#include "pdfengine/PdfEngineLibrary.h"
#include "pdfengine/PdfPageBox.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace processruns;
using namespace pdfbench;

constexpr int viewWidth = 1440;
constexpr int viewHeight = 900;

const QString& fileFor(const benchmark::State& state) {
    return state.range(0) == 0 ? textFile() : scannedFile();
}

// The pixel width the view renders a page at when it fits the width: the anchors render the same.
int firstPageWidth() {
    static const int width = [] {
        ReaderPDFView view;
        view.resize(viewWidth, viewHeight);
        view.show();
        const double zoom = (view.viewport()->width() - 2 * PageLayout::gap) / 612.0; // letter pages
        return int(std::round(612 * zoom));
    }();
    return width;
}

QCoro::Task<std::shared_ptr<PdfDocument>> openDocument(QString path) {
    DocumentSource source = DocumentSource::local(QUrl::fromLocalFile(path));
    PdfSourceLoader::Opened opened = co_await PdfSourceLoader::open(std::move(source));
    co_return opened ? *opened : nullptr;
}

std::shared_ptr<PdfDocument> openFile(const QString& path) {
    return QCoro::waitFor(openDocument(path));
}

void BM_OpenToFirstPageRendered(benchmark::State& state) {
    const QString& path = fileFor(state);
    for (auto _ : state) {
        auto view = std::make_unique<ReaderPDFView>();
        view->resize(viewWidth, viewHeight);
        view->show();
        view->setDocument(openFile(path));
        if (!waitFor(*view, &ReaderPDFView::pageRendered, [&] { return view->isRendered(0); }))
            state.SkipWithError("first page never rendered");
        // Closing waits for the page below, still rendering: not part of opening.
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
}
BENCHMARK(BM_OpenToFirstPageRendered)
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RenderPageAt2x(benchmark::State& state) {
    auto document = PdfDocument::open([&] {
        QFile file(fileFor(state));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }());
    const QSizeF size = document->geometry(1).displaySize();
    const int width = 2 * firstPageWidth();
    const QSize pixels(width, int(std::round(width * size.height() / size.width())));
    for (auto _ : state)
        benchmark::DoNotOptimize(document->render(1, pixels));
}
BENCHMARK(BM_RenderPageAt2x)
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Scrolling at 120 px per frame at 60 frames a second, starting once the first screenful is rendered:
// each step's GUI-thread time (the scroll and its repaint; wall time, and the thread's own CPU time,
// which leaves out waits for a busy machine's cores), and the frames in which a page on screen had
// nothing to show yet but blank paper (neither its render nor, for a scan, its quick image). Between frames
// the event loop runs, so rendered pages arrive as they would.
void BM_ScrollAt120PxPerFrame(benchmark::State& state) {
    constexpr int frames = 600;
    constexpr int frameMs = 16;
    const QString& path = fileFor(state);
    for (auto _ : state) {
        ReaderPDFView view;
        view.resize(viewWidth, viewHeight);
        view.show();
        view.setDocument(openFile(path));
        if (!waitFor(view, &ReaderPDFView::pageRendered, [&] { return firstScreenRendered(view); })) {
            state.SkipWithError("first screen never rendered");
            return;
        }
        QScrollBar* scroll = view.verticalScrollBar();
        std::vector<double> stepMs;
        std::vector<double> stepCpuMs;
        int blank = 0;
        QElapsedTimer timer;
        for (int frame = 0; frame < frames && scroll->value() < scroll->maximum(); ++frame) {
            timer.start();
            const qint64 cpuBefore = threadCpuNs();
            scroll->setValue(scroll->value() + 120);
            view.viewport()->repaint();
            const qint64 spentNs = timer.nsecsElapsed();
            stepMs.push_back(double(spentNs) / 1e6);
            stepCpuMs.push_back(double(threadCpuNs() - cpuBefore) / 1e6);
            const QList<int> pages = view.visiblePages();
            blank +=
                std::any_of(pages.begin(), pages.end(), [&](int page) { return !view.renderedPage(page); });
            runEventsFor(frameMs - int(spentNs / 1000000));
        }
        state.counters["gui_p50_ms"] = percentile(stepMs, 0.50);
        state.counters["gui_p99_ms"] = percentile(stepMs, 0.99);
        state.counters["gui_max_ms"] = percentile(stepMs, 1.0);
        state.counters["gui_cpu_p50_ms"] = percentile(stepCpuMs, 0.50);
        state.counters["gui_cpu_p99_ms"] = percentile(stepCpuMs, 0.99);
        state.counters["gui_cpu_max_ms"] = percentile(stepCpuMs, 1.0);
        state.counters["blank_frames"] = blank;
        state.counters["blank_pct"] = 100.0 * blank / double(std::max<size_t>(1, stepMs.size()));
        state.counters["frames"] = double(stepMs.size());
    }
}
BENCHMARK(BM_ScrollAt120PxPerFrame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Paging through the text PDF, a screenful (900 px) every 50 ms, while a search goes through it with
// no page's text known (a word found nowhere: every page searched by QtPdf on the renderer's worker,
// taking turns with the renders): how late each page's render comes after the page came on screen while
// the search ran (p50, p99, max), and when the search ended.
void BM_ScrollDuringSearch(benchmark::State& state) {
    constexpr int frameMs = 50;
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        ReaderPDFView view;
        view.resize(viewWidth, viewHeight);
        view.show();
        view.setDocument(openFile(textFile()));
        if (!waitFor(view, &ReaderPDFView::pageRendered, [&] { return firstScreenRendered(view); })) {
            state.SkipWithError("first screen never rendered");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        QHash<int, qint64> cameOnScreen; // page -> ms, until its render comes
        std::vector<double> lateMs;
        QObject::connect(&view, &ReaderPDFView::pageRendered, [&](int page) {
            if (view.isRendered(page) && cameOnScreen.contains(page))
                lateMs.push_back(double(clock.elapsed() - cameOnScreen.take(page)));
        });
        bool searching = true;
        double searchMs = -1;
        QObject::connect(&view, &ReaderPDFView::searchFinished, [&] {
            searchMs = double(clock.elapsed());
            searching = false;
        });
        view.find(QStringLiteral("qzxv31337"));
        QScrollBar* scroll = view.verticalScrollBar();
        int steps = 0;
        while (searching && clock.elapsed() < 60000 && scroll->value() < scroll->maximum()) {
            QElapsedTimer step;
            step.start();
            scroll->setValue(scroll->value() + viewHeight);
            view.viewport()->repaint();
            for (int page : view.visiblePages()) {
                if (!view.isRendered(page) && !cameOnScreen.contains(page))
                    cameOnScreen.insert(page, clock.elapsed());
            }
            ++steps;
            runEventsFor(frameMs - int(step.elapsed()));
        }
        // Pages paged past before their render came are counted apart; those still on screen are waited for.
        const QList<int> onScreen = view.visiblePages();
        const qsizetype passed =
            cameOnScreen.removeIf([&](const auto& page) { return !onScreen.contains(page.key()); });
        waitFor(
            view, &ReaderPDFView::pageRendered, [&] { return cameOnScreen.isEmpty(); }, 10000);
        state.counters["pages_passed_unrendered"] = double(passed);
        state.counters["render_late_p50_ms"] = percentile(lateMs, 0.50);
        state.counters["render_late_p99_ms"] = percentile(lateMs, 0.99);
        state.counters["render_late_max_ms"] = percentile(lateMs, 1.0);
        state.counters["late_renders"] = double(lateMs.size());
        state.counters["steps"] = steps;
        state.counters["search_ms"] = searchMs;
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_ScrollDuringSearch)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Peak resident memory (VmHWM, reset before the document opens) over a visit to every page, each
// waited for until rendered.
void BM_PeakMemoryScrollingEveryPage(benchmark::State& state) {
    const QString& path = fileFor(state);
    for (auto _ : state) {
        resetPeakMemory();
        const double before = statusMegabytes("VmRSS:");
        {
            ReaderPDFView view;
            view.resize(viewWidth, viewHeight);
            view.show();
            view.setDocument(openFile(path));
            for (int page = 0; page < view.pageCount(); ++page) {
                view.goToPage(page);
                if (!waitFor(view, &ReaderPDFView::pageRendered, [&] { return view.isRendered(page); })) {
                    state.SkipWithError("page never rendered");
                    return;
                }
            }
            state.counters["peak_MB"] = statusMegabytes("VmHWM:");
        }
        state.counters["rss_before_MB"] = before;
    }
}
BENCHMARK(BM_PeakMemoryScrollingEveryPage)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Search of the text PDF for a word on one page ("31337.") and for one on every line ("impugned"):
// time to the first hit, to the end, and the longest gap between the GUI thread's 5 ms ticks; then a
// search for the words typed on ("31337. The", "impugned order"), reported as typed_on_ms.
void BM_SearchTextPdf(benchmark::State& state) {
    const QString needle = state.range(0) == 0 ? QStringLiteral("31337.") : QStringLiteral("impugned");
    ReaderPDFView view;
    view.resize(viewWidth, viewHeight);
    view.show();
    view.setDocument(openFile(textFile()));
    waitFor(view, &ReaderPDFView::pageRendered, [&] { return firstScreenRendered(view); });
    for (auto _ : state) {
        QElapsedTimer clock;
        double firstHitMs = -1;
        double longestGapMs = 0;
        qint64 lastTick = 0;
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGapMs = std::max(longestGapMs, double(now - lastTick));
            lastTick = now;
        });
        bool finished = false;
        auto first = QObject::connect(&view, &ReaderPDFView::searchHitsAdded, [&] {
            if (firstHitMs < 0)
                firstHitMs = double(clock.nsecsElapsed()) / 1e6;
        });
        auto done = QObject::connect(&view, &ReaderPDFView::searchFinished, [&] { finished = true; });
        clock.start();
        ticks.start();
        view.find(needle);
        waitFor(
            view, &ReaderPDFView::searchFinished, [&] { return finished; }, 600000);
        ticks.stop();
        const double allMs = double(clock.nsecsElapsed()) / 1e6;
        const int hits = view.searchHitCount();
        finished = false;
        QElapsedTimer typedOn;
        typedOn.start();
        view.find(needle + (state.range(0) == 0 ? QStringLiteral(" The") : QStringLiteral(" order")));
        waitFor(
            view, &ReaderPDFView::searchFinished, [&] { return finished; }, 600000);
        state.counters["typed_on_ms"] = double(typedOn.nsecsElapsed()) / 1e6;
        state.counters["typed_on_hits"] = double(view.searchHitCount());
        state.counters["all_ms"] = allMs;
        QObject::disconnect(first);
        QObject::disconnect(done);
        state.counters["first_hit_ms"] = firstHitMs;
        state.counters["hits"] = double(hits);
        state.counters["gui_longest_gap_ms"] = longestGapMs;
        view.find(QString());
    }
}
BENCHMARK(BM_SearchTextPdf)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void runTool(benchmark::State& state, const QString& program, const QStringList& arguments) {
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError(qPrintable(program + QStringLiteral(" failed")));
            return;
        }
    }
}

// Page numbers are 1-based for both tools: page 1 is the first page, page 2 the one rendered at 2x.
void BM_MutoolFirstPage(benchmark::State& state) {
    runTool(state, QStringLiteral("mutool"),
            {"draw", "-q", "-w", QString::number(firstPageWidth()), fileFor(state), "1"});
}
BENCHMARK(BM_MutoolFirstPage)
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PdftoppmFirstPage(benchmark::State& state) {
    runTool(state, QStringLiteral("pdftoppm"),
            {"-f", "1", "-l", "1", "-scale-to-x", QString::number(firstPageWidth()), "-scale-to-y", "-1",
             fileFor(state)});
}
BENCHMARK(BM_PdftoppmFirstPage)
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MutoolPageAt2x(benchmark::State& state) {
    runTool(state, QStringLiteral("mutool"),
            {"draw", "-q", "-w", QString::number(2 * firstPageWidth()), fileFor(state), "2"});
}
BENCHMARK(BM_MutoolPageAt2x)
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PdftoppmPageAt2x(benchmark::State& state) {
    runTool(state, QStringLiteral("pdftoppm"),
            {"-f", "2", "-l", "2", "-scale-to-x", QString::number(2 * firstPageWidth()), "-scale-to-y", "-1",
             fileFor(state)});
}
BENCHMARK(BM_PdftoppmPageAt2x)
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MutoolTextGrep(benchmark::State& state) {
    const QString needle = state.range(0) == 0 ? QStringLiteral("31337.") : QStringLiteral("impugned");
    runTool(state, QStringLiteral("sh"),
            {"-c", QStringLiteral("mutool draw -q -F txt -o - \"$0\" | grep -c -i -F \"$1\""), textFile(),
             needle});
}
BENCHMARK(BM_MutoolTextGrep)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// mutool's own time for the page it drew, from `-s t` ("page FILE 1 37ms"), or -1.
double mutoolPageMs(const QByteArray& output) {
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("page ") && line.endsWith("ms"))
            return line.split(' ').last().chopped(2).toDouble();
    }
    return -1;
}

QStringList mutoolFirstPage(const QString& path) {
    return {"draw", "-q", "-s", "t", "-w", QString::number(firstPageWidth()), path, "1"};
}

constexpr int alternatedRounds = 9;

// Whole process against whole process, alternated: ours, mutool's, and a bare Qt window's.
void BM_WholeProcessFirstPage(benchmark::State& state) {
    const QString path = fileFor(state);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString ours = folder + QStringLiteral("/pdf_first_page");
    const QString bare = folder + QStringLiteral("/bare_window");
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        std::vector<double> oursMs, mutoolMs, mutoolRenderMs, bareMs, linkedBareMs;
        for (int round = 0; round < alternatedRounds; ++round) {
            for (int turn = 0; turn < 4; ++turn) {
                switch ((round + turn) % 4) {
                case 0:
                    if (auto run = timedRun(ours, {path}))
                        oursMs.push_back(run->first);
                    break;
                case 1:
                    if (auto run = timedRun(QStringLiteral("mutool"), mutoolFirstPage(path))) {
                        mutoolMs.push_back(run->first);
                        mutoolRenderMs.push_back(mutoolPageMs(run->second));
                    }
                    break;
                case 2:
                    if (auto run = timedRun(bare, {QStringLiteral("1440x900")}))
                        bareMs.push_back(run->first);
                    break;
                default:
                    if (auto run = timedRun(ours, {QStringLiteral("--bare")}))
                        linkedBareMs.push_back(run->first);
                }
            }
        }
        if (oursMs.size() != alternatedRounds || mutoolMs.size() != alternatedRounds ||
            bareMs.size() != alternatedRounds || linkedBareMs.size() != alternatedRounds) {
            state.SkipWithError(
                "a program failed (are pdf_first_page and bare_window built, mutool installed?)");
            return;
        }
        reportSpread(state, "ours", oursMs);
        reportSpread(state, "mutool", mutoolMs);
        reportSpread(state, "bare_qt", bareMs);
        reportSpread(state, "linked_bare", linkedBareMs);
        const double render = percentile(mutoolRenderMs, 0.5);
        state.counters["mutool_render_p50_ms"] = render;
        state.counters["ratio_to_mutool"] = percentile(oursMs, 0.5) / percentile(mutoolMs, 0.5);
        state.counters["ratio_to_bare_plus_render"] =
            percentile(oursMs, 0.5) / (percentile(bareMs, 0.5) + render);
        state.counters["ratio_to_linked_bare_plus_render"] =
            percentile(oursMs, 0.5) / (percentile(linkedBareMs, 0.5) + render);
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_WholeProcessFirstPage)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Gives the document every page's text as the engine reads it, from a second engine document of the
// file: what a helper process hands over, and what a document opened again has kept.
void giveEngineText(PdfDocument& document, const QString& path) {
    QFile file(path);
    auto engine = PdfEngineLibrary::makeDocument();
    if (!file.open(QIODevice::ReadOnly) || !engine || engine.value()->load(&file) != PdfEngineLoad::Loaded)
        return;
    for (int page = 0; page < engine.value()->pageCount(); ++page) {
        const PdfEngineSelection all = engine.value()->allText(page);
        document.setPageText(page, all.valid ? all.text : QString(),
                             all.valid ? all.endIndex - all.startIndex : 0);
    }
}

// Search in the reader's own path against `mutool draw -F txt | grep`, alternated in one run: a rare
// word (one page) and a common one (every line), each with a cold index (the search starts as the
// document opens, while no page's text is known: QtPdf searches every page) and a warm one (every page's
// engine text given first, as a helper process or the kept text gives it; not timed). Ours: from
// ReaderPDFView::find to searchFinished, the view's "n of m" complete, plus the time to the first hit shown;
// the anchor: both processes, the text of every page, grep's count. Figures: p50/p90/max of each, the ratio
// of medians, the load average before and after.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void BM_SearchAgainstMutool(benchmark::State& state) {
    const bool common = state.range(0) == 1;
    const bool warm = state.range(1) == 1;
    const QString needle = common ? QStringLiteral("impugned") : QStringLiteral("31337.");
    const QString path = textFile();
    constexpr int rounds = 5;
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        std::vector<double> oursMs, firstHitMs, mutoolMs;
        std::vector<double> oursCpuMs, firstHitCpuMs, mutoolCpuMs;
        int hits = -1;
        for (int round = 0; round < rounds; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                if ((round + turn) % 2 == 1) {
                    const double cpuBefore = childrenCpuMs();
                    if (auto run = timedRun(
                            QStringLiteral("sh"),
                            {"-c", QStringLiteral("mutool draw -q -F txt -o - \"$0\" | grep -c -i -F \"$1\""),
                             path, needle})) {
                        mutoolMs.push_back(run->first);
                        mutoolCpuMs.push_back(childrenCpuMs() - cpuBefore);
                    }
                    continue;
                }
                ReaderPDFView view;
                view.resize(viewWidth, viewHeight);
                view.show();
                std::shared_ptr<PdfDocument> document = openFile(path);
                PdfDocument* shown = document.get();
                view.setDocument(std::move(document));
                if (warm)
                    giveEngineText(*shown, path);
                QElapsedTimer clock;
                double firstHit = -1;
                double firstHitCpu = -1;
                double cpuBefore = 0;
                bool finished = false;
                QObject::connect(&view, &ReaderPDFView::searchHitsAdded, [&] {
                    if (firstHit < 0) {
                        firstHit = double(clock.nsecsElapsed()) / 1e6;
                        firstHitCpu = processCpuMs() - cpuBefore;
                    }
                });
                QObject::connect(&view, &ReaderPDFView::searchFinished, [&] { finished = true; });
                cpuBefore = processCpuMs();
                clock.start();
                view.find(needle);
                waitFor(
                    view, &ReaderPDFView::searchFinished, [&] { return finished; }, 600000);
                oursMs.push_back(double(clock.nsecsElapsed()) / 1e6);
                oursCpuMs.push_back(processCpuMs() - cpuBefore);
                firstHitMs.push_back(firstHit);
                firstHitCpuMs.push_back(firstHitCpu);
                hits = view.searchHitCount();
            }
        }
        if (mutoolMs.size() != size_t(rounds)) {
            state.SkipWithError("mutool failed (is it installed?)");
            return;
        }
        reportSpread(state, "ours", oursMs);
        reportSpread(state, "first_hit", firstHitMs);
        reportSpread(state, "mutool_grep", mutoolMs);
        state.counters["ours_cpu_p50_ms"] = percentile(oursCpuMs, 0.5);
        state.counters["first_hit_cpu_p50_ms"] = percentile(firstHitCpuMs, 0.5);
        state.counters["mutool_grep_cpu_p50_ms"] = percentile(mutoolCpuMs, 0.5);
        state.counters["ratio_to_mutool"] = percentile(oursMs, 0.5) / percentile(mutoolMs, 0.5);
        state.counters["hits"] = hits;
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_SearchAgainstMutool)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"common", "warm"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The part of the first page that the view (1440x900, fitting the width) shows when it opens, in the
// page image's pixels, and that image's size: what it renders first.
std::pair<QRect, QSize> firstScreenOf(const QString& path) {
    ReaderPDFView view;
    view.resize(viewWidth, viewHeight);
    view.show();
    view.setDocument(openFile(path));
    const QRect part = view.shownPart(0);
    const QSize size = view.pixelSizeFor(0);
    view.setDocument(nullptr);
    return {part, size};
}

// In-process against in-process, alternated: our load and first render against mutool's own render.
// Ours renders what the view does first: the part of the page on screen (ours); and, as a bound, the
// whole page (ours_whole_page), as mutool does.
void BM_InProcessFirstPage(benchmark::State& state) {
    const QString path = fileFor(state);
    const auto [part, pixels] = firstScreenOf(path);
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        std::vector<double> oursMs, loadMs, wholeMs, mutoolMs;
        for (int round = 0; round < alternatedRounds; ++round) {
            auto runOurs = [&](QRect rendered, std::vector<double>& times, std::vector<double>* loads) {
                QElapsedTimer timer;
                timer.start();
                auto loaded = PdfDocument::load(path);
                const double loadedMs = double(timer.nsecsElapsed()) / 1e6;
                if (!loaded || (*loaded)->render(0, pixels, rendered).isNull())
                    return;
                times.push_back(double(timer.nsecsElapsed()) / 1e6);
                if (loads)
                    loads->push_back(loadedMs);
            };
            for (int turn = 0; turn < 3; ++turn) {
                switch ((round + turn) % 3) {
                case 0:
                    runOurs(part, oursMs, &loadMs);
                    break;
                case 1:
                    if (auto run = timedRun(QStringLiteral("mutool"), mutoolFirstPage(path)))
                        mutoolMs.push_back(mutoolPageMs(run->second));
                    break;
                default:
                    runOurs({}, wholeMs, nullptr);
                }
            }
        }
        if (oursMs.size() != alternatedRounds || wholeMs.size() != alternatedRounds ||
            mutoolMs.size() != alternatedRounds) {
            state.SkipWithError("a run failed");
            return;
        }
        reportSpread(state, "ours", oursMs);
        reportSpread(state, "ours_load", loadMs);
        reportSpread(state, "ours_whole_page", wholeMs);
        reportSpread(state, "mutool", mutoolMs);
        state.counters["first_part_rows"] = part.height();
        state.counters["page_rows"] = pixels.height();
        state.counters["ratio_to_mutool"] = percentile(oursMs, 0.5) / percentile(mutoolMs, 0.5);
        state.counters["whole_page_ratio_to_mutool"] = percentile(wholeMs, 0.5) / percentile(mutoolMs, 0.5);
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_InProcessFirstPage)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QtPdf's search warns for every hit whose case differs from the words searched for.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
    std::printf("Page width rendered by the view and the anchors: %d px\n", firstPageWidth());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    madeFiles().reset(); // removes the temporary folder
    return 0;
}
