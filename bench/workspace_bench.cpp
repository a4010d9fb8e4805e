// The costs of a large workspace: one edit on the GUI thread and until its snapshot is on disk, one
// pull of 10,000 changes, and loading the snapshot. Run from a Release build folder:
//   ./bench/workspace_bench --benchmark_counters_tabular=true
#include "Change.h"
#include "FakeServerTransport.h"
#include "FileWorkspacePersistence.h"
#include "SyncEngine.h"
#include "WorkspaceStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int kObjects = 10'000;
const QUuid kProject = QUuid::createUuid();
const QDateTime kStart(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);

// A mix like a worked-on project: mostly highlights with quads and quotes, cards with text, and
// some pages of ink.
WorkspaceObject makeObject(int i, QDateTime at) {
    WorkspaceObject o{.id = QUuid::createUuid(), .projectId = kProject, .spaceId = kProject, .updatedAt = at};
    const WorkspaceAnchor anchor{.documentId = kProject,
                                 .pageIndex = i % 300,
                                 .quads = {WorkspaceAnchor::quad(QRectF(72, 700 - i % 600, 420, 12)),
                                           WorkspaceAnchor::quad(QRectF(72, 686 - i % 600, 300, 12))},
                                 .quoteExact = QString(120, QChar(u'a' + i % 26))};
    if (i % 10 < 7) {
        o.kind = WorkspaceObjectKind::highlight;
        o.color = QStringLiteral("#FFD60A");
        o.anchors = {anchor};
    } else if (i % 10 < 9) {
        o.kind = WorkspaceObjectKind::comment;
        o.coordSpace = CoordSpace::canvas;
        o.canvas = CanvasRect{10, double(i), 240, 120};
        o.text = QString(200, QChar(u'n'));
        o.anchors = {anchor};
    } else {
        o.kind = WorkspaceObjectKind::ink;
        o.inkData = QByteArray(4096, 'k');
        o.anchors = {WorkspaceAnchor{.documentId = kProject, .pageIndex = i % 300}};
    }
    return o;
}

QList<WorkspaceObject> makeObjects() {
    QList<WorkspaceObject> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.append(makeObject(i, kStart.addSecs(i)));
    return objects;
}

// QCoro's waitFor needs a default value, which Result has not: box the result.
template <typename T> T finish(QCoro::Task<T>&& task) {
    auto boxed = [](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    return *QCoro::waitFor(boxed(std::move(task)));
}
void finish(QCoro::Task<>&& task) {
    QCoro::waitFor(std::move(task));
}

void waitReady(const QCoro::Task<>& task) {
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// A store over a file that holds the 10,000 objects (all synced: empty outbox).
std::shared_ptr<WorkspaceStore> largeStore(const QString& path) {
    WorkspaceSnapshot snapshot{.objects = makeObjects(), .cursor = kObjects};
    FileWorkspacePersistence file(path);
    finish(file.save(snapshot));
    auto store = WorkspaceStore::forFile(path);
    finish(store->hydrate());
    return store;
}

void BM_EditHoldsGuiThread(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = largeStore(dir.filePath(QStringLiteral("ws.json")));
    const QList<WorkspaceObject> objects = store->allObjects();
    int i = 0;
    for (auto _ : state) {
        WorkspaceObject edited = objects[i++ % objects.size()];
        edited.text = QStringLiteral("edited %1").arg(i);
        edited.updatedAt = edited.updatedAt.addSecs(100'000 + i);
        edited.version += 1;
        QElapsedTimer timer;
        timer.start();
        auto task = store->upsert(edited); // applies, queues, hands the save to the pool
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        waitReady(task);
    }
    state.counters["objects"] = double(store->allObjects().size());
}
BENCHMARK(BM_EditHoldsGuiThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_EditUntilSnapshotOnDisk(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    auto store = largeStore(path);
    const QList<WorkspaceObject> objects = store->allObjects();
    int i = 0;
    for (auto _ : state) {
        WorkspaceObject edited = objects[i++ % objects.size()];
        edited.updatedAt = edited.updatedAt.addSecs(100'000 + i);
        edited.version += 1;
        QElapsedTimer timer;
        timer.start();
        auto task = store->upsert(edited);
        waitReady(task);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["file_MB"] = QFileInfo(path).size() / 1e6;
}
BENCHMARK(BM_EditUntilSnapshotOnDisk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One sync that pulls 10,000 changes into an empty store and saves the result.
void BM_PullOf10000Changes(benchmark::State& state) {
    auto server = std::make_shared<FakeServerTransport>();
    QList<Change> changes;
    for (const auto& o : makeObjects())
        changes.append(Change::upsertOf(o));
    finish(server->push(kProject, changes));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = WorkspaceStore::forFile(dir.filePath(QStringLiteral("ws.json")));
        finish(store->hydrate());
        SyncEngine engine(kProject, store, server);
        state.ResumeTiming();
        auto outcome = finish(engine.sync());
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_PullOf10000Changes)->Unit(benchmark::kMillisecond)->Iterations(5);

// Applying the 10,000 pulled changes alone, as the engine does between two awaits.
void BM_ApplyPulledChanges(benchmark::State& state) {
    QList<Change> changes;
    for (const auto& o : makeObjects())
        changes.append(Change::upsertOf(o));
    for (auto _ : state) {
        auto store = WorkspaceStore::create();
        for (const auto& c : changes)
            store->applyRemote(c);
        benchmark::DoNotOptimize(store->state().objects.size());
    }
}
BENCHMARK(BM_ApplyPulledChanges)->Unit(benchmark::kMillisecond)->Iterations(10);

// The snapshot's encoding alone, done on the pool before each write.
void BM_EncodeSnapshot(benchmark::State& state) {
    const WorkspaceSnapshot snapshot{.objects = makeObjects(), .cursor = kObjects};
    for (auto _ : state) {
        auto bytes = FileWorkspacePersistence::encode(snapshot);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_EncodeSnapshot)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadSnapshot(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    largeStore(path).reset();
    for (auto _ : state) {
        auto store = WorkspaceStore::forFile(path);
        finish(store->hydrate());
        if (store->allObjects().size() != kObjects)
            state.SkipWithError("snapshot did not load");
    }
    state.counters["file_MB"] = QFileInfo(path).size() / 1e6;
}
BENCHMARK(BM_LoadSnapshot)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
