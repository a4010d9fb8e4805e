// What one edit costs the GUI thread through the workspace controller, at 1,000, 10,000 and 50,000
// objects: from the call until the controller's lists are updated and its signals emitted, the
// store's part (apply, queue, hand the snapshot to the pool) and the refresh included. The store
// sits on a real temporary folder (on_disk:1), or keeps nothing on disk (on_disk:0, the anchor
// that leaves the store's apply and the controller's refresh alone); a listener keeps every list
// the signals hand out, as views do (keeps:1), or only counts the signals (keeps:0). Run from a
// Release build folder:
//   ./bench/workspace_controller_bench --benchmark_counters_tabular=true
//
// gui_ms is the GUI thread's CPU time per edit, from the call until the edit's task has finished
// (the save runs on the pool meanwhile); call_ms the part until the call returned (with a folder:
// the store's apply and its copy of the state for the save; the copy is released on the GUI thread
// when the save returns, before the refresh). Medians, p99 and max are over the iterations.
#include "CardEdits.h"
#include "LargeWorkspace.h"
#include "Percentile.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/WorkspaceStore.h"
#include "workspace/WorkspaceController.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <functional>
#include <vector>

namespace {

const QUuid kProject = QUuid::createUuid();

void finish(QCoro::Task<>&& task) {
    QCoro::waitFor(std::move(task));
}

qint64 threadCpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The GUI thread's CPU time while one task runs to its end: the call, and whatever the event loop
// does for it meanwhile (the save runs on the pool; waiting for it costs the thread nothing). CPU
// time rather than wall time, so that other work on a shared machine does not count.
struct GuiThreadTime {
    qint64 total = 0, call = 0;

    static GuiThreadTime of(const std::function<QCoro::Task<>()>& start) {
        GuiThreadTime time;
        const qint64 begin = threadCpuNanoseconds();
        QCoro::Task<> task = start();
        time.call = threadCpuNanoseconds() - begin;
        while (!task.isReady())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        time.total = threadCpuNanoseconds() - begin;
        return time;
    }
};

// Keeps what the signals hand out, as a view does: the controller's next in-place change of a
// list then has to detach from this copy. Without `keeps`, only counts the signals.
struct KeepingListener {
    QList<WorkspaceObject> cards, inkObjects, crossRefs, bookmarks;
    QList<WorkspaceLink> links;
    std::optional<WorkspaceObject> brief;
    QSet<QUuid> markup;
    int signals = 0;

    explicit KeepingListener(WorkspaceController& c, bool keeps) {
        if (!keeps) {
            // Re-reads and lets go, as a view that only redraws from the controller's getters.
            QObject::connect(&c, &WorkspaceController::cardsChanged, [this] { ++signals; });
            QObject::connect(&c, &WorkspaceController::inkObjectsChanged, [this] { ++signals; });
            QObject::connect(&c, &WorkspaceController::crossRefsChanged, [this] { ++signals; });
            QObject::connect(&c, &WorkspaceController::bookmarksChanged, [this] { ++signals; });
            QObject::connect(&c, &WorkspaceController::linksChanged, [this] { ++signals; });
            QObject::connect(&c, &WorkspaceController::briefChanged, [this] { ++signals; });
            QObject::connect(&c, &WorkspaceController::documentMarkupChanged, [this] { ++signals; });
            return;
        }
        using C = WorkspaceController;
        const auto keep = [this](auto& into) {
            return [this, &into](const auto& value) {
                into = value;
                ++signals;
            };
        };
        QObject::connect(&c, &C::cardsChanged, keep(cards));
        QObject::connect(&c, &C::inkObjectsChanged, keep(inkObjects));
        QObject::connect(&c, &C::crossRefsChanged, keep(crossRefs));
        QObject::connect(&c, &C::bookmarksChanged, keep(bookmarks));
        QObject::connect(&c, &C::linksChanged, keep(links));
        QObject::connect(&c, &C::briefChanged, keep(brief));
        QObject::connect(&c, &C::documentMarkupChanged, keep(markup));
        cards = c.cards();
        inkObjects = c.inkObjects();
        crossRefs = c.crossRefs();
        bookmarks = c.bookmarks();
        links = c.links();
    }
};

// One edit of the i-th iteration; `card` is a card of the workspace as it was loaded.
using CardEdits::Edit;

void runEdit(benchmark::State& state, const Edit& edit) {
    const int count = int(state.range(0));
    const bool onDisk = state.range(1) != 0;
    const bool keeps = state.range(2) != 0;
    const WorkspaceSnapshot snapshot{.objects = LargeWorkspace::makeObjects(kProject, count),
                                     .cursor = count};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    std::shared_ptr<WorkspaceStore> store;
    if (onDisk) {
        finish([](QString path, WorkspaceSnapshot snapshot) -> QCoro::Task<> {
            co_await FileWorkspacePersistence(path).save(snapshot);
        }(path, snapshot));
        store = WorkspaceStore::forFile(path);
    } else {
        store = WorkspaceStore::create();
        for (const WorkspaceObject& o : snapshot.objects)
            store->applyRemote(Change::upsertOf(o));
    }

    auto controller = std::make_unique<WorkspaceController>(kProject, kProject, store, nullptr);
    finish(controller->load());
    KeepingListener listener(*controller, keeps);
    const QList<WorkspaceObject> cards = controller->cards();
    std::vector<double> total, call;
    int i = 0;
    for (auto _ : state) {
        const WorkspaceObject& card = cards[i % cards.size()];
        const auto time = GuiThreadTime::of([&] { return edit(*controller, card, i); });
        ++i;
        total.push_back(time.total / 1e6);
        call.push_back(time.call / 1e6);
        state.SetIterationTime(time.total / 1e9);
    }
    state.counters["objects"] = double(controller->store()->state().objects.size());
    state.counters["gui_p50_ms"] = percentile(total, 0.5);
    state.counters["gui_p99_ms"] = percentile(total, 0.99);
    state.counters["gui_max_ms"] = percentile(total, 1.0);
    state.counters["call_p50_ms"] = percentile(call, 0.5);
    state.counters["call_p99_ms"] = percentile(call, 0.99);
    state.counters["signals_per_edit"] = double(listener.signals) / std::max(1, i);
}

void updateNoteText(benchmark::State& state) {
    runEdit(state, CardEdits::updateNoteText);
}

void moveNote(benchmark::State& state) {
    runEdit(state, CardEdits::moveNote);
}

void addDocumentHighlight(benchmark::State& state) {
    runEdit(state, [](WorkspaceController& c, const WorkspaceObject&, int i) {
        return CardEdits::addDocumentHighlight(c, kProject, i);
    });
}

void deleteCard(benchmark::State& state) {
    runEdit(state, CardEdits::deleteCard);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->ArgNames({"objects", "on_disk", "keeps"});
}

// Fewer iterations where each save of the whole snapshot takes long; never more than the cards
// of the smallest workspace (200), so that every delete finds its card. The anchors without a
// folder show the controller's own share, with and without a listener that keeps the lists (whose
// copy the controller's next change of a list must detach from).
#define EDIT_BENCHMARK(edit)                                                                                 \
    BENCHMARK(edit)->Apply(sizes)->Args({1'000, 1, 1})->Iterations(200);                                     \
    BENCHMARK(edit)->Apply(sizes)->Args({10'000, 1, 1})->Iterations(100);                                    \
    BENCHMARK(edit)->Apply(sizes)->Args({50'000, 1, 1})->Iterations(40);                                     \
    BENCHMARK(edit)->Apply(sizes)->Args({1'000, 0, 1})->Iterations(200);                                     \
    BENCHMARK(edit)->Apply(sizes)->Args({10'000, 0, 1})->Iterations(200);                                    \
    BENCHMARK(edit)->Apply(sizes)->Args({50'000, 0, 1})->Iterations(200);                                    \
    BENCHMARK(edit)->Apply(sizes)->Args({10'000, 0, 0})->Iterations(200);                                    \
    BENCHMARK(edit)->Apply(sizes)->Args({50'000, 0, 0})->Iterations(200)

EDIT_BENCHMARK(updateNoteText);
EDIT_BENCHMARK(moveNote);
EDIT_BENCHMARK(addDocumentHighlight);
EDIT_BENCHMARK(deleteCard);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
