// How long the statute screen holds the GUI thread while it opens an Act, against the stand-in on
// loopback: a 7-section Act (the anchor), an Act of 4,200 sections, and an Act that is one section
// of 4,100 paragraphs; and one keystroke of the in-Act filter on the 4,200-section Act (the time is
// the keystroke's own turn; the counter is the longest stall until the index shows the result). A probe timer
// measures the longest gap between two turns of the event loop from the click until the section
// shows and the index has laid out; that gap is what a user sees as a frozen window. Each case is
// repeated; medians and the worst run are reported (the time is from the click until the Act's
// section shows; the counter is the longest stall). Run from a Release build: ./acts_bench

#include "BenchBackend.h"
#include "StatuteFixtures.h"
#include "acts/ActsIndexList.h"
#include "acts/ActsReaderPane.h"
#include "acts/ActsSearchView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

BenchBackend& backend() {
    return BenchBackend::shared();
}

struct Turns {
    double longestStallMs = 0;
    double untilDoneMs = 0;
};

// Turns the event loop until done() holds and the index and text have settled; returns the longest
// time one turn took and the time until done() held.
Turns turnUntil(const std::function<bool()>& done) {
    QElapsedTimer sinceTick;
    sinceTick.start();
    double longest = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    probe.start();
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double untilDone = limit.nsecsElapsed() / 1e6;
    // Let the index finish its batched layout and a long text its slices.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return {longest, untilDone};
}

std::unique_ptr<ActsSearchView> makeView() {
    auto controller = std::make_shared<ActsController>(
        BackendContext(QUrl(backend().server->origin()), backend().tokenProvider()));
    ActsScreenOptions options;
    options.showSaveAction = true;
    auto view = std::make_unique<ActsSearchView>(std::move(controller), std::move(options));
    view->resize(1440, 900);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

const QString& actOf(int which) {
    static const QString ids[] = {standin::StatuteIds::kPenalCode, standin::StatuteIds::kMunicipalByelaws,
                                  standin::StatuteIds::kGazetteOrdinance};
    return ids[which];
}

void BM_OpenAct(benchmark::State& state) {
    auto view = makeView();
    ActHit hit;
    hit.actid = actOf(int(state.range(0)));
    Turns turns;
    for (auto _ : state) {
        view->controller().setWithinQuery(QString());
        view->state().openHit(hit);
        turns = turnUntil([&] { return !view->controller().loadingAct(); });
        state.SetIterationTime(turns.untilDoneMs / 1e3);
    }
    state.counters["longest_stall_ms"] = turns.longestStallMs;
    state.counters["sections"] = double(view->controller().sections().size());
}
BENCHMARK(BM_OpenAct)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Repetitions(12)
    ->ComputeStatistics("worst",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State& state) {
    auto view = makeView();
    ActHit hit;
    hit.actid = standin::StatuteIds::kMunicipalByelaws;
    view->state().openHit(hit);
    turnUntil([&] { return !view->controller().loadingAct(); });
    int round = 0;
    double longest = 0;
    for (auto _ : state) {
        const QString text = (round++ % 2) ? QStringLiteral("41") : QStringLiteral("drain");
        int landed = 0;
        const QMetaObject::Connection counting = QObject::connect(
            &view->controller(), &ActsController::filteredSectionsChanged, [&landed] { ++landed; });
        QElapsedTimer held;
        held.start();
        view->controller().setWithinQuery(text);
        const double keystrokeMs = held.nsecsElapsed() / 1e6;
        // Until the index shows the result, wherever it was worked out.
        const Turns turns = turnUntil([&] { return landed > 0; });
        QObject::disconnect(counting);
        state.SetIterationTime(keystrokeMs / 1e3);
        longest = std::max({longest, keystrokeMs, turns.longestStallMs});
    }
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_FilterKeystroke)
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("worst",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
