// The cost of syncing a large project through the real HTTP client against the stand-in on
// loopback: a push of 10,000 changes, a pull of 10,000 changes, one sync that pulls 10,000 changes
// into an empty store on a real folder until the store has saved them, and one sync that pushes a
// store's 10,000 local changes. Each case reports
// the time until the call ends and, as the counter gui_longest_ms, the longest time the GUI thread
// went without turning its event loop (a 1 ms probe timer records the gaps): that is what a user
// sees as a frozen window. save_ms is one more save of the pulled store, for the share of the save.
// Applying such a page alone is timed change by change (the anchor) and as one page.
// Medians of 5 runs and the worst run. Run from a Release build folder:
//   ./bench/sync_bench --benchmark_counters_tabular=true
#include "BenchBackend.h"
#include "LargeWorkspace.h"
#include "sync/api/APISyncTransport.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/SyncEngine.h"
#include "sync/workspace/WorkspaceStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kChanges = 10'000;

BenchBackend& backend() {
    return BenchBackend::shared();
}

std::shared_ptr<APISyncTransport> transport() {
    return std::make_shared<APISyncTransport>(QUrl(backend().server->origin()), backend().tokenProvider());
}

QList<Change> makeChanges(QUuid space) {
    QList<Change> changes;
    for (int i = 0; i < kChanges; ++i)
        changes.append(
            Change::upsertOf(LargeWorkspace::makeObject(space, i, LargeWorkspace::kStart.addSecs(i))));
    return changes;
}

// Runs the task to its end on this thread's event loop (which sleeps while it waits) and returns
// its result with the longest gap between two turns of the loop.
template <typename T> struct Timed {
    T result;
    double totalMs = 0;
    double longestGapMs = 0;
};
template <typename T> Timed<T> run(QCoro::Task<T> task) {
    QElapsedTimer total;
    total.start();
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    double longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
    });
    probe.start();
    auto boxed = [](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    std::optional<T> result = QCoro::waitFor(boxed(std::move(task)));
    longest = std::max(longest, sinceTurn.nsecsElapsed() / 1e6);
    return {std::move(*result), total.nsecsElapsed() / 1e6, longest};
}

// A space on the server that holds kChanges objects.
QUuid filledSpace() {
    static const QUuid space = [] {
        const QUuid id = QUuid::createUuid();
        auto pushed = run(transport()->push(id, makeChanges(id)));
        if (!pushed.result || pushed.result->acceptedEntityIds.size() != kChanges)
            qFatal("could not fill the stand-in");
        backend().server->clearRequests();
        return id;
    }();
    return space;
}

void report(benchmark::State& state, double totalMs, double gapMs) {
    state.SetIterationTime(totalMs / 1e3);
    state.counters["gui_longest_ms"] = gapMs;
}

void BM_Push10000Changes(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QUuid space = QUuid::createUuid(); // every run into an empty space
        const QList<Change> changes = makeChanges(space);
        auto client = transport();
        state.ResumeTiming();
        auto pushed = run(client->push(space, changes));
        if (!pushed.result || pushed.result->acceptedEntityIds.size() != kChanges)
            state.SkipWithError("the push failed");
        report(state, pushed.totalMs, pushed.longestGapMs);
        backend().server->clearRequests();
    }
}

void BM_Pull10000Changes(benchmark::State& state) {
    const QUuid space = filledSpace();
    for (auto _ : state) {
        auto pulled = run(transport()->pull(space, 0));
        if (!pulled.result || pulled.result->changes.size() != kChanges)
            state.SkipWithError("the pull failed");
        report(state, pulled.totalMs, pulled.longestGapMs);
        backend().server->clearRequests();
    }
}

// The client, noting when a pull's result has come back (decoded) to its caller.
class NotingTransport : public SyncTransport {
public:
    explicit NotingTransport(std::shared_ptr<SyncTransport> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<Result<PullResult, TransportFailure>> pull(QUuid projectId, qint64 since) override {
        auto page = co_await m_inner->pull(projectId, since);
        m_pulled.start();
        co_return page;
    }
    QCoro::Task<Result<PushResult, TransportFailure>> push(QUuid projectId, QList<Change> changes) override {
        return m_inner->push(projectId, std::move(changes));
    }
    double msSincePull() const { return m_pulled.nsecsElapsed() / 1e6; }

private:
    std::shared_ptr<SyncTransport> m_inner;
    QElapsedTimer m_pulled;
};

// One sync of an empty store: nothing to push, 10,000 changes pulled, applied and saved.
// after_pull_ms is the part from the decoded pull to the end of the save.
void BM_PullIntoStoreUntilSaved(benchmark::State& state) {
    const QUuid space = filledSpace();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = WorkspaceStore::forFile(dir.filePath(QStringLiteral("ws.json")));
        QCoro::waitFor(store->hydrate());
        auto noting = std::make_shared<NotingTransport>(transport());
        SyncEngine engine(space, store, noting);
        state.ResumeTiming();
        auto synced = run(engine.sync());
        state.counters["after_pull_ms"] = noting->msSincePull();
        if (!synced.result || synced.result->pulled != kChanges || store->allObjects().size() != kChanges)
            state.SkipWithError("the sync failed");
        report(state, synced.totalMs, synced.longestGapMs);
        state.PauseTiming();
        QElapsedTimer save;
        save.start();
        QCoro::waitFor(store->persist());
        state.counters["save_ms"] = save.nsecsElapsed() / 1e6;
        backend().server->clearRequests();
        state.ResumeTiming();
    }
}

// One sync of a store holding 10,000 local changes: all pushed, dropped from the outbox, pulled
// back (the store's cursor is 0) and saved.
void BM_SyncPushingFromStore(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QUuid space = QUuid::createUuid();
        QTemporaryDir dir;
        auto store = WorkspaceStore::forFile(dir.filePath(QStringLiteral("ws.json")));
        QCoro::waitFor(store->hydrate());
        for (const Change& change : makeChanges(space)) {
            store->applyRemote(change);
            store->enqueue(change);
        }
        SyncEngine engine(space, store, transport());
        state.ResumeTiming();
        auto synced = run(engine.sync());
        if (!synced.result || synced.result->pushed != kChanges || !store->outbox().isEmpty())
            state.SkipWithError("the sync failed");
        report(state, synced.totalMs, synced.longestGapMs);
        state.PauseTiming();
        backend().server->clearRequests();
        state.ResumeTiming();
    }
}

// Applying a pulled page of 10,000 changes into an empty store, as the sync does between two awaits:
// change by change (the anchor) and as one page.
void BM_ApplyPulledChangeByChange(benchmark::State& state) {
    const QList<Change> changes = makeChanges(QUuid::createUuid());
    for (auto _ : state) {
        auto store = WorkspaceStore::create();
        for (const Change& change : changes)
            store->applyRemote(change);
        benchmark::DoNotOptimize(store->state().objects.size());
    }
}

void BM_ApplyPulledPage(benchmark::State& state) {
    const QList<Change> changes = makeChanges(QUuid::createUuid());
    for (auto _ : state) {
        auto store = WorkspaceStore::create();
        store->applyRemote(changes);
        benchmark::DoNotOptimize(store->state().objects.size());
    }
}

double worst(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

BENCHMARK(BM_SyncPushingFromStore)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("max", worst)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyPulledChangeByChange)
    ->Iterations(1)
    ->Repetitions(15)
    ->ComputeStatistics("max", worst)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyPulledPage)
    ->Iterations(1)
    ->Repetitions(15)
    ->ComputeStatistics("max", worst)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Push10000Changes)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("max", worst)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pull10000Changes)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("max", worst)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PullIntoStoreUntilSaved)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("max", worst)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
