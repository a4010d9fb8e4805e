// What running the PDF engine in a helper process per document costs the reader, against the engine in
// this process (PdfEngine::inProcess, the former path), in one run, the two alternated round by round on
// the same files: the 1,000-page text PDF and the 300-page scan that pdf_bench writes too.
// - BM_FirstPageByEngine: a document opened as the program opens it (PdfSourceLoader) in a fresh
//   1440x900 view, until every page on screen is rendered. The helpers are timed twice: once as soon as a
//   spare is started (its engine loaded: "helpers"; when the previous round took the spare, the one
//   taken now may still be readying its memory, and its replacement may be starting beside the round;
//   its rounds that found fewer spares ready than are kept, apart as "helpers_spares_short") and once
//   with every spare kept ready ("helpers_ready"). The in-process anchor's rounds also wait
//   until every spare is ready, so that no helper's start or readying runs beside them. A document never
//   waits for a process to start. PDF_ENGINE_BENCH_SPARES sets how many spares are kept (2, as in the
//   program, unless set).
// - BM_DocumentSwitchByEngine: a view showing one document shows another instead (the first's end
//   included), until the new one's pages on screen are rendered.
// - BM_ScrollByEngine: scrolling at 120 px per 16 ms frame from the first screen on: the GUI thread's
//   time per frame (wall and its own CPU time) and the frames in which a page on screen shows blank paper.
// - BM_MemoryByEngine: a walk through the first pages, each shown and rendered in turn: the program's
//   resident memory after every page, and the page helpers' (the fork server, the document's helper and
//   the spares, which the server forks: their proportional set sizes, so that what they share counts once).
// - BM_WholeProcessByEngine: pdf_first_page from start to exit (start, open, first page painted), with
//   each engine.
// Each reports medians, 90th percentiles and worst runs, the ratio of the medians (helpers over in
// process) and the load average. The first screens also report the median of each round's own ratio
// (the cases of a round run one right after another, so what drifts over a run cancels out) and the CPU
// time each took, the program's and its page helpers' together: the work the helpers add, which the
// load on other cores moves less than wall time. PDF_ENGINE_BENCH_ROUNDS sets the rounds (25 unless
// set). Run from a Release build: ./pdf_engine_bench (pdf_first_page beside it).

#include "ChildProcesses.h"
#include "PdfBenchSupport.h"
#include "ProcessRuns.h"
#include "pdf/PdfSourceLoader.h"
#include "pdf/ReaderPDFView.h"
#include "pdfengine/PdfEngine.h"
#include "pdfengine/helper/PdfEngineHelpers.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;
using namespace processruns;

constexpr int viewWidth = 1440;
constexpr int viewHeight = 900;

int rounds() {
    static const int set = qEnvironmentVariableIntValue("PDF_ENGINE_BENCH_ROUNDS");
    return set > 0 ? set : 25;
}

const QString& fileFor(const benchmark::State& state) {
    return state.range(0) == 0 ? textFile() : scannedFile();
}

PdfEngineHelperSettings benchSettings() {
    PdfEngineHelperSettings settings;
    const int spares = qEnvironmentVariableIntValue("PDF_ENGINE_BENCH_SPARES");
    if (spares > 0)
        settings.spares = spares;
    return settings;
}

const std::shared_ptr<PdfEngineHelpers>& benchHelpers() {
    static const std::shared_ptr<PdfEngineHelpers> helpers = PdfEngineHelpers::make(benchSettings());
    return helpers;
}

// What a round waits for before it begins: a spare started (the program has one by the time a user opens
// a document), or every spare kept started and ready, so that no helper starts or readies its memory
// beside the round.
enum class Before { SpareStarted, SparesSettled };

struct Engine {
    const char* name;
    std::shared_ptr<PdfEngine> engine;
    Before before = Before::SparesSettled;
};

// In process first in even rounds, helpers first in odd ones.
std::vector<Engine> enginesFor(int round) {
    std::vector<Engine> engines{
        {"in_process", PdfEngine::inProcess()},
        {"helpers", std::shared_ptr<PdfEngine>(benchHelpers()), Before::SpareStarted}};
    if (round % 2 == 1)
        std::swap(engines[0], engines[1]);
    return engines;
}

// The in-process anchor, the helpers with a spare started, and with every spare ready, each first in turn.
std::vector<Engine> firstScreenEnginesFor(int round) {
    std::vector<Engine> engines{{"in_process", PdfEngine::inProcess()},
                                {"helpers", std::shared_ptr<PdfEngine>(benchHelpers()), Before::SpareStarted},
                                {"helpers_ready", std::shared_ptr<PdfEngine>(benchHelpers())}};
    std::rotate(engines.begin(), engines.begin() + round % 3, engines.end());
    return engines;
}

void waitForSpares(Before before) {
    const std::shared_ptr<PdfEngineHelpers>& helpers = benchHelpers();
    static const int kept = benchSettings().spares;
    QElapsedTimer waited;
    waited.start();
    while (!(before == Before::SparesSettled ? helpers->readySpares() >= kept : helpers->hasSpare()) &&
           waited.elapsed() < 10000)
        runEventsFor(before == Before::SparesSettled ? 1 : 5);
}

QCoro::Task<std::shared_ptr<PdfDocument>> openWith(QString path, std::shared_ptr<PdfEngine> engine) {
    PdfSourceLoader::Opened opened =
        co_await PdfSourceLoader::open(DocumentSource::local(QUrl::fromLocalFile(path)), nullptr, engine);
    co_return opened ? *opened : nullptr;
}

std::shared_ptr<PdfDocument> open(const QString& path, const std::shared_ptr<PdfEngine>& engine) {
    return QCoro::waitFor(openWith(path, engine));
}

std::unique_ptr<ReaderPDFView> shownView() {
    auto view = std::make_unique<ReaderPDFView>();
    view->resize(viewWidth, viewHeight);
    view->show();
    return view;
}

bool showUntilRendered(ReaderPDFView& view, std::shared_ptr<PdfDocument> document) {
    view.setDocument(std::move(document));
    return waitFor(view, &ReaderPDFView::pageRendered, [&] { return firstScreenRendered(view); });
}

// The page helpers among this process's descendants: the fork server, the documents' helpers and the
// spares it forks.
QList<int> pageHelpers() {
    QList<int> helpers = childprocesses::descendants();
    helpers.removeIf([](int pid) {
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        return !name.open(QIODevice::ReadOnly) || !name.readAll().startsWith("tavrin-pdf-help");
    });
    return helpers;
}

// The CPU time (ns) of each page helper among this process's descendants, and of this process (pid 0):
// every thread's time on a core so far (this process's ended threads included).
std::map<int, qint64> cpuNsByProcess() {
    std::map<int, qint64> byProcess;
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    byProcess[0] = qint64(own.tv_sec) * 1000000000 + own.tv_nsec;
    for (int pid : pageHelpers()) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        qint64 total = 0;
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
            if (schedstat.open(QIODevice::ReadOnly))
                total += schedstat.readAll().split(' ').first().toLongLong();
        }
        byProcess[pid] = total;
    }
    return byProcess;
}

// The CPU time (ms) spent between two readings: by this process and the helpers there before (the
// document's among them), and by helpers started in between (a spare's replacement), which are no work
// of the document's. A helper ended in between (a previous document's, killed) counts not at all.
struct CpuSpent {
    double ms = 0;
    double programMs = 0;
    double startedMs = 0;
};
CpuSpent cpuSpentBetween(const std::map<int, qint64>& before, const std::map<int, qint64>& after) {
    CpuSpent spent;
    for (const auto& [pid, ns] : after) {
        const auto earlier = before.find(pid);
        (earlier == before.end() ? spent.startedMs : spent.ms) +=
            double(ns - (earlier == before.end() ? 0 : earlier->second)) / 1e6;
    }
    const auto program = before.find(0);
    if (program != before.end() && after.contains(0))
        spent.programMs = double(after.at(0) - program->second) / 1e6;
    return spent;
}

// A series of the helpers beside the anchor's: its medians, tail and the ratio of the medians.
void reportBeside(benchmark::State& state, const std::string& what, const std::string& name,
                  const std::vector<double>& values, const std::vector<double>& inProcess) {
    state.counters[what + "_" + name + "_p50"] = percentile(values, 0.5);
    state.counters[what + "_" + name + "_p90"] = percentile(values, 0.9);
    state.counters[what + "_" + name + "_max"] = percentile(values, 1.0);
    const double anchor = percentile(inProcess, 0.5);
    state.counters[what + "_" + name + "_ratio_p50"] = anchor > 0 ? percentile(values, 0.5) / anchor : 0;
}

// The median of each round's ratio to the anchor's round (the series hold one value a round), of the
// rounds `counted` (all when empty).
void reportRoundRatios(benchmark::State& state, const std::string& what, const std::string& name,
                       const std::vector<double>& values, const std::vector<double>& inProcess,
                       const std::vector<bool>& counted = {}) {
    std::vector<double> ratios;
    for (size_t round = 0; round < std::min(values.size(), inProcess.size()); ++round) {
        if (inProcess[round] > 0 && (counted.empty() || (round < counted.size() && counted[round])))
            ratios.push_back(values[round] / inProcess[round]);
    }
    state.counters[what + "_" + name + "_round_ratio_p50"] = percentile(ratios, 0.5);
}

void reportPair(benchmark::State& state, const char* what, const std::vector<double>& inProcess,
                const std::vector<double>& helpers) {
    const std::string name(what);
    state.counters[name + "_in_process_p50"] = percentile(inProcess, 0.5);
    state.counters[name + "_in_process_p90"] = percentile(inProcess, 0.9);
    state.counters[name + "_in_process_max"] = percentile(inProcess, 1.0);
    state.counters[name + "_helpers_p50"] = percentile(helpers, 0.5);
    state.counters[name + "_helpers_p90"] = percentile(helpers, 0.9);
    state.counters[name + "_helpers_max"] = percentile(helpers, 1.0);
    const double anchor = percentile(inProcess, 0.5);
    state.counters[name + "_ratio_p50"] = anchor > 0 ? percentile(helpers, 0.5) / anchor : 0;
}

struct Spread {
    std::vector<double> inProcess;
    std::vector<double> helpers;
    std::vector<double> helpersReady;
    std::vector<double>& of(const char* engine) {
        const std::string name(engine);
        return name == "helpers" ? helpers : name == "helpers_ready" ? helpersReady : inProcess;
    }
};

// The time from a document's opening to its first screen rendered, the engines alternated: in a fresh
// view, or (switching) in a view that showed the other document until then.
void firstScreens(benchmark::State& state, bool switching) {
    const QString& path = fileFor(state);
    const QString& other = state.range(0) == 0 ? scannedFile() : textFile();
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        Spread ms;
        Spread cpuMs;
        Spread startedCpuMs;
        Spread programCpuMs;
        // Of the rounds of a document opened with a spare started, those that found fewer spares ready
        // than are kept: one taken by the round before and not replaced yet.
        std::vector<bool> sparesShort;
        for (int round = 0; round < rounds(); ++round) {
            for (const Engine& engine : switching ? enginesFor(round) : firstScreenEnginesFor(round)) {
                auto view = shownView();
                if (switching && !showUntilRendered(*view, open(other, engine.engine))) {
                    state.SkipWithError("the first document never rendered");
                    return;
                }
                waitForSpares(engine.before);
                if (!switching && std::string(engine.name) == "helpers")
                    sparesShort.push_back(benchHelpers()->readySpares() < benchSettings().spares);
                const std::map<int, qint64> cpuBefore = cpuNsByProcess();
                QElapsedTimer timer;
                timer.start();
                if (!showUntilRendered(*view, open(path, engine.engine))) {
                    state.SkipWithError("the first screen never rendered");
                    return;
                }
                ms.of(engine.name).push_back(double(timer.nsecsElapsed()) / 1e6);
                const CpuSpent spent = cpuSpentBetween(cpuBefore, cpuNsByProcess());
                cpuMs.of(engine.name).push_back(spent.ms);
                startedCpuMs.of(engine.name).push_back(spent.startedMs);
                programCpuMs.of(engine.name).push_back(spent.programMs);
            }
        }
        const std::string what = switching ? "switch_ms" : "first_screen_ms";
        const std::string cpu = switching ? "switch_cpu_ms" : "first_screen_cpu_ms";
        reportPair(state, what.c_str(), ms.inProcess, ms.helpers);
        reportPair(state, cpu.c_str(), cpuMs.inProcess, cpuMs.helpers);
        reportRoundRatios(state, what, "helpers", ms.helpers, ms.inProcess);
        reportRoundRatios(state, cpu, "helpers", cpuMs.helpers, cpuMs.inProcess);
        state.counters[cpu + "_started_helpers_p50"] = percentile(startedCpuMs.helpers, 0.5);
        reportPair(state, (cpu + "_program").c_str(), programCpuMs.inProcess, programCpuMs.helpers);
        if (!switching) {
            reportBeside(state, what, "helpers_ready", ms.helpersReady, ms.inProcess);
            reportBeside(state, cpu, "helpers_ready", cpuMs.helpersReady, cpuMs.inProcess);
            reportRoundRatios(state, what, "helpers_ready", ms.helpersReady, ms.inProcess);
            reportRoundRatios(state, cpu, "helpers_ready", cpuMs.helpersReady, cpuMs.inProcess);
            reportRoundRatios(state, what, "helpers_spares_short", ms.helpers, ms.inProcess, sparesShort);
            state.counters[what + "_helpers_spares_short_rounds"] =
                double(std::count(sparesShort.begin(), sparesShort.end(), true));
            state.counters[cpu + "_started_helpers_ready_p50"] = percentile(startedCpuMs.helpersReady, 0.5);
            reportBeside(state, cpu + "_program", "helpers_ready", programCpuMs.helpersReady,
                         programCpuMs.inProcess);
        }
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}

void BM_FirstPageByEngine(benchmark::State& state) {
    firstScreens(state, false);
}
BENCHMARK(BM_FirstPageByEngine)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_DocumentSwitchByEngine(benchmark::State& state) {
    firstScreens(state, true);
}
BENCHMARK(BM_DocumentSwitchByEngine)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ScrollByEngine(benchmark::State& state) {
    constexpr int frames = 300;
    constexpr int frameMs = 16;
    constexpr int scrollRounds = 3;
    const QString& path = fileFor(state);
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        Spread stepMs, cpuMs, blankPct;
        for (int round = 0; round < scrollRounds; ++round) {
            for (const Engine& engine : enginesFor(round)) {
                waitForSpares(Before::SparesSettled);
                auto view = shownView();
                if (!showUntilRendered(*view, open(path, engine.engine))) {
                    state.SkipWithError("the first screen never rendered");
                    return;
                }
                QScrollBar* scroll = view->verticalScrollBar();
                int blank = 0;
                int shown = 0;
                QElapsedTimer timer;
                for (; shown < frames && scroll->value() < scroll->maximum(); ++shown) {
                    timer.start();
                    const qint64 cpuBefore = threadCpuNs();
                    scroll->setValue(scroll->value() + 120);
                    view->viewport()->repaint();
                    const qint64 spentNs = timer.nsecsElapsed();
                    stepMs.of(engine.name).push_back(double(spentNs) / 1e6);
                    cpuMs.of(engine.name).push_back(double(threadCpuNs() - cpuBefore) / 1e6);
                    const QList<int> pages = view->visiblePages();
                    blank += std::any_of(pages.begin(), pages.end(),
                                         [&](int page) { return !view->renderedPage(page); });
                    runEventsFor(frameMs - int(spentNs / 1000000));
                }
                blankPct.of(engine.name).push_back(100.0 * blank / std::max(1, shown));
            }
        }
        reportPair(state, "gui_ms", stepMs.inProcess, stepMs.helpers);
        reportPair(state, "gui_cpu_ms", cpuMs.inProcess, cpuMs.helpers);
        state.counters["gui_ms_in_process_p99"] = percentile(stepMs.inProcess, 0.99);
        state.counters["gui_ms_helpers_p99"] = percentile(stepMs.helpers, 0.99);
        reportPair(state, "blank_pct", blankPct.inProcess, blankPct.helpers);
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_ScrollByEngine)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The memory (MB) of the page helpers among this process's descendants (the fork server, the document's
// helper and the spares), each page shared among them counted once: their proportional set sizes.
double helpersMegabytes() {
    double total = 0;
    for (int pid : pageHelpers()) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return total;
}

void BM_MemoryByEngine(benchmark::State& state) {
    constexpr int pages = 100;
    const QString& path = fileFor(state);
    for (auto _ : state) {
        Spread rss;
        std::vector<double> helperPss;
        for (int round = 0; round < 2; ++round) {
            for (const Engine& engine : enginesFor(round)) {
                waitForSpares(Before::SparesSettled);
                auto view = shownView();
                if (!showUntilRendered(*view, open(path, engine.engine))) {
                    state.SkipWithError("the first screen never rendered");
                    return;
                }
                for (int page = 1; page < pages; ++page) {
                    view->goToPage(page);
                    if (!waitFor(*view, &ReaderPDFView::pageRendered,
                                 [&] { return firstScreenRendered(*view); })) {
                        state.SkipWithError("a page never rendered");
                        return;
                    }
                    rss.of(engine.name).push_back(statusMegabytes("VmRSS:"));
                    if (std::string(engine.name) == "helpers")
                        helperPss.push_back(helpersMegabytes());
                }
            }
        }
        const auto report = [&state](const std::string& name, const std::vector<double>& values) {
            state.counters[name + "_p50_MB"] = percentile(values, 0.5);
            state.counters[name + "_max_MB"] = percentile(values, 1.0);
            state.counters[name + "_last_MB"] = values.empty() ? 0 : values.back();
        };
        report("program_in_process", rss.inProcess);
        report("program_helpers", rss.helpers);
        report("helper_processes", helperPss);
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_MemoryByEngine)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WholeProcessByEngine(benchmark::State& state) {
    const QString& path = fileFor(state);
    const QString ours = QCoreApplication::applicationDirPath() + QStringLiteral("/pdf_first_page");
    QProcessEnvironment inProcess = QProcessEnvironment::systemEnvironment();
    inProcess.insert(QStringLiteral("PDF_FIRST_PAGE_ENGINE"), QStringLiteral("in-process"));
    const QProcessEnvironment helpers = QProcessEnvironment::systemEnvironment();
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        Spread ms;
        for (int round = 0; round < rounds(); ++round) {
            for (const Engine& engine : enginesFor(round)) {
                const bool local = std::string(engine.name) == "in_process";
                auto run = timedRun(ours, {path}, local ? inProcess : helpers);
                if (!run) {
                    state.SkipWithError("pdf_first_page failed (is it built beside this?)");
                    return;
                }
                ms.of(engine.name).push_back(run->first);
            }
        }
        reportPair(state, "whole_process_ms", ms.inProcess, ms.helpers);
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_WholeProcessByEngine)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
    QApplication app(argc, argv);
    benchHelpers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    madeFiles().reset(); // removes the temporary folder
    return 0;
}
