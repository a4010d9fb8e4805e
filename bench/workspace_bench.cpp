// The costs of a large workspace at 1,000, 10,000 and 50,000 objects: one edit on the GUI thread
// and until it is on disk, the bytes it writes, loading the stored workspace, importing N objects
// and one pull of 10,000 changes until on disk. Run from a Release build folder:
//   ./bench/workspace_bench --benchmark_counters_tabular=true
// Each timed case reports the median, p90, p99 and max in its counters; the load, the import, the pull
// and the decoding also their anchor's, timed in the same iterations, alternated.
#include "LargeWorkspace.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/FakeServerTransport.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/SyncEngine.h"
#include "sync/workspace/WorkspaceJournal.h"
#include "sync/workspace/WorkspaceJson.h"
#include "sync/workspace/WorkspaceJsonReader.h"
#include "sync/workspace/WorkspaceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>
#include <vector>

namespace {

const QUuid kProject = QUuid::createUuid();

WorkspaceObject makeObject(int i, QDateTime at) {
    return LargeWorkspace::makeObject(kProject, i, at);
}

QList<WorkspaceObject> makeObjects(int count) {
    return LargeWorkspace::makeObjects(kProject, count);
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

// Waits without spinning: each pass blocks until an event (the pool's result) arrives.
void waitReady(const QCoro::Task<>& task) {
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Bytes this process handed to write() so far (a fold in the background included).
qint64 bytesWritten() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

qint64 bytesIn(const QString& folder) {
    qint64 bytes = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        bytes += f.size();
    return bytes;
}

// The CPU time of every thread of this process and its page faults that needed no disk, so far.
struct ProcessUsage {
    double cpuSeconds = 0;
    qint64 minorFaults = 0;

    static ProcessUsage now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) {
            return double(t.tv_sec) + double(t.tv_usec) / 1e6;
        };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), qint64(usage.ru_minflt)};
    }
};

// Per-iteration samples (ms): the benchmark reports their median; the counters add p99 and max.
class Samples {
public:
    void add(double seconds) { m_ms.push_back(seconds * 1e3); }
    double at(double q) {
        std::sort(m_ms.begin(), m_ms.end());
        return m_ms.empty() ? -1 : m_ms[std::min(m_ms.size() - 1, size_t(q * double(m_ms.size())))];
    }
    // `prefix` names a second series (an anchor) timed in the same iterations.
    void report(benchmark::State& state, const std::string& prefix = {}) {
        if (m_ms.empty())
            return;
        state.counters[prefix + "p50_ms"] = at(0.5);
        state.counters[prefix + "p90_ms"] = at(0.9);
        state.counters[prefix + "p99_ms"] = at(0.99);
        state.counters[prefix + "max_ms"] = m_ms.back();
    }

private:
    std::vector<double> m_ms;
};

template <typename F> double secondsOf(F&& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// Lets the fold that a large save starts in the background finish, so that it does not run into the
// next iteration (a user does not pull 10,000 changes twice a second).
void settle(const QString& path) {
    finish(FileWorkspacePersistence(path).fold());
}

// A store over a file that holds `count` objects (all synced: empty outbox).
std::shared_ptr<WorkspaceStore> largeStore(const QString& path, int count) {
    WorkspaceSnapshot snapshot{.objects = makeObjects(count), .cursor = count};
    FileWorkspacePersistence file(path);
    finish(file.save(snapshot));
    auto store = WorkspaceStore::forFile(path);
    finish(store->hydrate());
    return store;
}

WorkspaceObject edited(const QList<WorkspaceObject>& objects, int i) {
    WorkspaceObject o = objects[i % objects.size()];
    o.text = QStringLiteral("edited %1").arg(i);
    o.updatedAt = o.updatedAt.addSecs(100'000 + i);
    o.version += 1;
    return o;
}

// From the call to the moment it returns: what the GUI thread pays for one edit (apply, queue, and
// hand the save to the pool).
void BM_EditHoldsGuiThread(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = largeStore(dir.filePath(QStringLiteral("ws.json")), int(state.range(0)));
    const QList<WorkspaceObject> objects = store->allObjects();
    Samples samples;
    int i = 0;
    for (auto _ : state) {
        const WorkspaceObject o = edited(objects, i++);
        QElapsedTimer timer;
        timer.start();
        auto task = store->upsert(o);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        samples.add(seconds);
        waitReady(task);
    }
    samples.report(state);
}
BENCHMARK(BM_EditHoldsGuiThread)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// One edit until the store reports it written, and the bytes written meanwhile.
void BM_EditUntilOnDisk(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = largeStore(dir.filePath(QStringLiteral("ws.json")), int(state.range(0)));
    const QList<WorkspaceObject> objects = store->allObjects();
    Samples samples;
    qint64 written = 0;
    int i = 0;
    for (auto _ : state) {
        const WorkspaceObject o = edited(objects, i++);
        const qint64 before = bytesWritten();
        QElapsedTimer timer;
        timer.start();
        auto task = store->upsert(o);
        waitReady(task);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        samples.add(seconds);
        written += bytesWritten() - before;
    }
    samples.report(state);
    state.counters["bytes_per_edit"] = double(written) / double(state.iterations());
}
BENCHMARK(BM_EditUntilOnDisk)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// Loading the stored workspace: the snapshot alone (arg 1 = 0), or with 2,000 single-edit records
// beside it (arg 1 = 1), until the store holds it. Anchor ("anchor_"), alternated with it in each
// iteration: reading the snapshot file and parsing it with QJsonDocument, no decoding and no state.
void BM_Load(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    {
        auto store = largeStore(path, count);
        if (state.range(1) == 1) {
            const QList<WorkspaceObject> objects = store->allObjects();
            for (int i = 0; i < 2'000; ++i)
                finish(store->upsert(edited(objects, i)));
        }
    }
    Samples samples, anchor;
    int round = 0;
    for (auto _ : state) {
        double loadSeconds = 0;
        const auto load = [&] {
            QElapsedTimer timer;
            timer.start();
            auto store = WorkspaceStore::forFile(path);
            finish(store->hydrate());
            loadSeconds = timer.nsecsElapsed() / 1e9;
            samples.add(loadSeconds);
            if (store->allObjects().size() != count)
                state.SkipWithError("the workspace did not load");
        };
        const auto readAndParse = [&] {
            anchor.add(secondsOf([&] {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    benchmark::DoNotOptimize(QJsonDocument::fromJson(file.readAll()));
            }));
        };
        if (round++ % 2 == 0) {
            load();
            readAndParse();
        } else {
            readAndParse();
            load();
        }
        state.SetIterationTime(loadSeconds);
    }
    samples.report(state);
    anchor.report(state, "anchor_");
    state.counters["load_over_anchor"] = samples.at(0.5) / anchor.at(0.5);
    state.counters["folder_MB"] = bytesIn(dir.path()) / 1e6;
}
BENCHMARK(BM_Load)
    ->ArgsProduct({{1'000, 10'000, 50'000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

// Importing N objects into an empty store as N local upserts, until all are on disk. Anchor
// ("anchor_"), alternated with it: the same upserts into a store that keeps nothing on disk (the
// apply alone).
void BM_ImportObjects(benchmark::State& state) {
    const QList<WorkspaceObject> objects = makeObjects(int(state.range(0)));
    const auto upsertAll = [&objects](const std::shared_ptr<WorkspaceStore>& store) {
        std::vector<QCoro::Task<>> writes;
        writes.reserve(size_t(objects.size()));
        for (const auto& o : objects)
            writes.push_back(store->upsert(o));
        for (auto& w : writes)
            waitReady(w);
    };
    Samples samples, anchor, folds, cpu, faults;
    int round = 0;
    for (auto _ : state) {
        double importSeconds = 0;
        const auto import = [&] {
            QTemporaryDir dir;
            auto store = WorkspaceStore::forFile(dir.filePath(QStringLiteral("ws.json")));
            finish(store->hydrate());
            const ProcessUsage before = ProcessUsage::now();
            importSeconds = secondsOf([&] { upsertAll(store); });
            const ProcessUsage after = ProcessUsage::now();
            samples.add(importSeconds);
            cpu.add(after.cpuSeconds - before.cpuSeconds);
            faults.add(double(after.minorFaults - before.minorFaults) / 1e6); // kept in thousands
            // The fold the import's journal starts in the background, waited for ("fold_").
            folds.add(secondsOf([&] { settle(dir.filePath(QStringLiteral("ws.json"))); }));
        };
        const auto applyAlone = [&] {
            auto store = WorkspaceStore::create();
            finish(store->hydrate());
            anchor.add(secondsOf([&] { upsertAll(store); }));
        };
        if (round++ % 2 == 0) {
            import();
            applyAlone();
        } else {
            applyAlone();
            import();
        }
        state.SetIterationTime(importSeconds);
    }
    samples.report(state);
    anchor.report(state, "anchor_");
    folds.report(state, "fold_");
    state.counters["import_over_anchor"] = samples.at(0.5) / anchor.at(0.5);
    state.counters["cpu_p50_ms"] = cpu.at(0.5);
    state.counters["cpu_max_ms"] = cpu.at(1);
    state.counters["minflt_k_p50"] = faults.at(0.5);
    state.counters["minflt_k_max"] = faults.at(1);
}
BENCHMARK(BM_ImportObjects)
    ->Arg(1'000)
    ->Arg(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// More iterations where the aim is: the p90 is then not simply the first, cold one.
BENCHMARK(BM_ImportObjects)->Arg(50'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// One sync that pulls N changes into an empty store and saves the result: until sync() returns,
// which is once the state is on disk. Anchor ("anchor_"), alternated with it: the same sync into a
// store that keeps nothing on disk.
void BM_PullUntilOnDisk(benchmark::State& state) {
    auto server = std::make_shared<FakeServerTransport>();
    QList<Change> changes;
    for (const auto& o : makeObjects(int(state.range(0))))
        changes.append(Change::upsertOf(o));
    finish(server->push(kProject, changes));
    const auto pullInto = [&server](const std::shared_ptr<WorkspaceStore>& store) {
        finish(store->hydrate());
        SyncEngine engine(kProject, store, server);
        return secondsOf([&] { benchmark::DoNotOptimize(finish(engine.sync())); });
    };
    Samples samples, anchor;
    int round = 0;
    for (auto _ : state) {
        double pullSeconds = 0;
        const auto pull = [&] {
            QTemporaryDir dir;
            pullSeconds = pullInto(WorkspaceStore::forFile(dir.filePath(QStringLiteral("ws.json"))));
            samples.add(pullSeconds);
            settle(dir.filePath(QStringLiteral("ws.json")));
        };
        const auto inMemory = [&] {
            anchor.add(pullInto(WorkspaceStore::create()));
        };
        if (round++ % 2 == 0) {
            pull();
            inMemory();
        } else {
            inMemory();
            pull();
        }
        state.SetIterationTime(pullSeconds);
    }
    samples.report(state);
    anchor.report(state, "anchor_");
    state.counters["pull_over_anchor"] = samples.at(0.5) / anchor.at(0.5);
}
BENCHMARK(BM_PullUntilOnDisk)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

// Decoding the snapshot file's bytes (read beforehand) as a load does: the direct reader (the
// benchmark's figure) against the general one it falls back on (QJsonDocument, then the value
// decoders: "general_"), and QJsonDocument's parse alone ("parse_"), alternated in each iteration.
void BM_DecodeSnapshot(benchmark::State& state) {
    const auto bytes = FileWorkspacePersistence::encode({.objects = makeObjects(int(state.range(0)))});
    Samples direct, general, parse;
    int round = 0;
    for (auto _ : state) {
        double directSeconds = 0;
        const auto timeDirect = [&] {
            directSeconds =
                secondsOf([&] { benchmark::DoNotOptimize(WorkspaceJsonReader::snapshot(*bytes)); });
            direct.add(directSeconds);
        };
        const auto timeGeneral = [&] {
            general.add(secondsOf([&] {
                benchmark::DoNotOptimize(decodeWorkspaceSnapshot(QJsonDocument::fromJson(*bytes).object()));
            }));
            parse.add(secondsOf([&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(*bytes)); }));
        };
        if (round++ % 2 == 0) {
            timeDirect();
            timeGeneral();
        } else {
            timeGeneral();
            timeDirect();
        }
        state.SetIterationTime(directSeconds);
    }
    direct.report(state);
    general.report(state, "general_");
    parse.report(state, "parse_");
    state.counters["general_over_direct"] = general.at(0.5) / direct.at(0.5);
    state.counters["file_MB"] = bytes->size() / 1e6;
}
BENCHMARK(BM_DecodeSnapshot)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// What the pool does to save one pull of N changes: before, encode the whole snapshot; now,
// encode one journal record (then a fold, later, in the background, which encodes the whole
// snapshot). The direct writer (the figure) against the QJsonObject and QJsonDocument encoder it
// replaced ("anchor_"), which writes the same bytes, alternated.
void BM_EncodeWholeSnapshot(benchmark::State& state) {
    const WorkspaceSnapshot snapshot{.objects = makeObjects(int(state.range(0)))};
    Samples direct, general;
    int round = 0;
    for (auto _ : state) {
        double directSeconds = 0;
        const auto timeDirect = [&] {
            directSeconds =
                secondsOf([&] { benchmark::DoNotOptimize(FileWorkspacePersistence::encode(snapshot)); });
            direct.add(directSeconds);
        };
        const auto timeGeneral = [&] {
            general.add(secondsOf([&] {
                benchmark::DoNotOptimize(FileWorkspacePersistence::encodeThroughJsonObjects(snapshot));
            }));
        };
        if (round++ % 2 == 0) {
            timeDirect();
            timeGeneral();
        } else {
            timeGeneral();
            timeDirect();
        }
        state.SetIterationTime(directSeconds);
    }
    direct.report(state);
    general.report(state, "anchor_");
    state.counters["direct_over_anchor"] = direct.at(0.5) / general.at(0.5);
}
BENCHMARK(BM_EncodeWholeSnapshot)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

void BM_EncodeJournalRecord(benchmark::State& state) {
    SnapshotDelta delta;
    for (const auto& o : makeObjects(int(state.range(0))))
        delta.entities.append(EntityRecord{.id = o.id, .object = o});
    for (auto _ : state)
        benchmark::DoNotOptimize(WorkspaceJournal::encodeRecord(delta));
}
BENCHMARK(BM_EncodeJournalRecord)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
