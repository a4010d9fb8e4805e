// Cold start, whole process against whole process: app_first_paint (the program started as tavrin's
// main starts it, with no one signed in, until its sign-in screen has painted, then exit) against
// bare_window (a program linking Qt Widgets alone that shows an empty window of the program's first
// size, 1200x800: start, first paint, exit). Ours is timed twice: to the sign-in screen's first paint
// ("ours"), and to its first paint complete ("ours_complete": the sample illustration's cards painted
// too). For comparison with earlier figures, the former anchor is timed too:
// pdf_first_page --bare ("linked_bare": an empty 1440x900 window in a program that links the project's
// libraries, QtPdf, QtNetwork and the rest). All run with a new, empty home folder each time, so no
// saved settings, session or cache is read, and alternate round by round in a rotating order. Reports
// medians, 90th percentiles and worst runs, the ratios of the medians and the machine's load average
// before and after.
// Run from a Release build with app_first_paint, bare_window and pdf_first_page beside it, on a
// display or with QT_QPA_PLATFORM=offscreen: ./start_bench

#include "ProcessRuns.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace processruns;

constexpr int alternatedRounds = 15;

// This process's environment with a home of its own for one run.
QProcessEnvironment freshHome(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    return environment;
}

std::optional<double> runOnce(const QString& program, const QStringList& arguments) {
    QTemporaryDir home;
    if (!home.isValid())
        return std::nullopt;
    if (auto run = timedRun(program, arguments, freshHome(home.path())))
        return run->first;
    return std::nullopt;
}

void BM_ColdStart(benchmark::State& state) {
    const QString folder = QCoreApplication::applicationDirPath();
    const QString ours = folder + QStringLiteral("/app_first_paint");
    const QString bare = folder + QStringLiteral("/bare_window");
    const QString linkedBare = folder + QStringLiteral("/pdf_first_page");
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        std::vector<double> oursMs, completeMs, bareMs, linkedBareMs;
        for (int round = 0; round < alternatedRounds; ++round) {
            for (int turn = 0; turn < 4; ++turn) {
                switch ((round + turn) % 4) {
                case 0:
                    if (auto ms = runOnce(ours, {}))
                        oursMs.push_back(*ms);
                    break;
                case 1:
                    if (auto ms = runOnce(ours, {QStringLiteral("--complete")}))
                        completeMs.push_back(*ms);
                    break;
                case 2:
                    if (auto ms = runOnce(bare, {QStringLiteral("1200x800")}))
                        bareMs.push_back(*ms);
                    break;
                default:
                    if (auto ms = runOnce(linkedBare, {QStringLiteral("--bare")}))
                        linkedBareMs.push_back(*ms);
                }
            }
        }
        if (oursMs.size() != alternatedRounds || completeMs.size() != alternatedRounds ||
            bareMs.size() != alternatedRounds || linkedBareMs.size() != alternatedRounds) {
            state.SkipWithError(
                "a program failed (are app_first_paint, bare_window and pdf_first_page built?)");
            return;
        }
        reportSpread(state, "ours", oursMs);
        reportSpread(state, "ours_complete", completeMs);
        reportSpread(state, "bare_qt", bareMs);
        reportSpread(state, "linked_bare", linkedBareMs);
        state.counters["ratio_to_bare"] = percentile(oursMs, 0.5) / percentile(bareMs, 0.5);
        state.counters["complete_ratio_to_bare"] = percentile(completeMs, 0.5) / percentile(bareMs, 0.5);
        state.counters["ratio_to_linked_bare"] = percentile(oursMs, 0.5) / percentile(linkedBareMs, 0.5);
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_ColdStart)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
