// What one edit costs the GUI thread at 50,000 objects (10,000 of them passage comments) with the
// reading pane open on their document: the page, its comment badges and highlights, the notes panel
// beside it and its curves (views:1), against the same edit with no pane (views:0, the anchor: the
// store and the controller alone). The workspace is a file in a temporary folder. Run from a Release
// build folder:
//   QT_QPA_PLATFORM=offscreen ./bench/reader_edit_bench --benchmark_counters_tabular=true
//
// gui_ms is the GUI thread's CPU time from the call until the edit's task has finished (the store's
// apply, the controller's refresh and every view's handling of its signals; the save runs on the
// pool meanwhile); settled_ms adds what the edit left queued on the GUI thread (deferred updates
// and the repaint of what changed). Medians, p99 and max are over the iterations.
#include "CardEdits.h"
#include "DocumentOfPages.h"
#include "LargeWorkspace.h"
#include "Percentile.h"
#include "common/ReaderBindings.h"
#include "core/Clock.h"
#include "core/Settings.h"
#include "pdf/PDFKitView.h"
#include "reader/ReaderDetail.h"
#include "reader/ReaderDetailModel.h"
#include "reader/ReaderPaneFactory.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/WorkspaceStore.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <functional>
#include <vector>

namespace {

qint64 threadCpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Runs the event loop for `ms` of wall time, letting the pane's first renders and the document's
// reading in the background settle before the edits are timed.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One project's workspace on disk, its document in the Documents folder, and (with views) the
// reading pane open on it with the notes beside the page.
struct Scene {
    QTemporaryDir root;
    const QUuid project = QUuid::createUuid();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(LargeWorkspace::kStart.addDays(30));
    std::shared_ptr<Settings> settings =
        std::make_shared<Settings>(root.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QNetworkAccessManager network;
    ReaderBindings bindings;
    std::shared_ptr<WorkspaceController> workspace;
    std::unique_ptr<ReaderDetail> pane;

    Scene(int objects, bool views) {
        const QString wsPath = root.filePath(QStringLiteral("ws.json"));
        const WorkspaceSnapshot snapshot{.objects = LargeWorkspace::makeObjects(project, objects),
                                         .cursor = objects};
        QCoro::waitFor([](QString path, WorkspaceSnapshot snapshot) -> QCoro::Task<> {
            co_await FileWorkspacePersistence(path).save(snapshot);
        }(wsPath, snapshot));
        workspace = std::make_shared<WorkspaceController>(project, project, wsPath, nullptr,
                                                          WorkspaceController::ProvisionSpace{}, clock);
        QCoro::waitFor(workspace->load());
        if (!views)
            return;

        const QString documents = root.filePath(QStringLiteral("Documents"));
        QDir(documents).mkpath(QStringLiteral("imports"));
        const QString pdfPath = documents + QStringLiteral("/imports/record.pdf");
        QFile file(pdfPath);
        file.open(QIODevice::WriteOnly);
        file.write(documentOfPages(300));
        file.close();
        LibraryDocument document;
        document.id = project; // the generated objects' anchors lie in a document with the project's id
        document.title = QStringLiteral("Record of proceedings");
        document.url = QUrl::fromLocalFile(pdfPath);
        ReaderDetailModel::Environment environment{.clock = clock,
                                                   .settings = settings,
                                                   .cache = DocumentCache(documents),
                                                   .network = &network,
                                                   .localFiles = LocalFilePolicy(documents)};
        auto model = std::make_unique<ReaderDetailModel>(
            ReaderDetailModel::Inputs{
                .document = document, .workspace = workspace, .caseTitle = QStringLiteral("Record")},
            bindings, std::move(environment));
        pane = std::make_unique<ReaderDetail>(std::move(model), &network, clock);
        pane->resize(1440, 900);
        pane->show();
        pane->setNotesPanel(ReaderPaneFactory::notesPanelFor(*pane, clock));
        bindings.setShowNotes(true);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ReaderPDFView* view = pane->pdfKitView()->pdfView();
            if (pane->model().inkReady() && view->document() && view->isRendered(0))
                break;
        }
        settle(1500);
    }
};

struct Times {
    double gui = 0, settled = 0;
};

Times timeOf(const std::function<QCoro::Task<>()>& start) {
    const qint64 begin = threadCpuNanoseconds();
    QCoro::Task<> task = start();
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Times t;
    t.gui = (threadCpuNanoseconds() - begin) / 1e6;
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    t.settled = (threadCpuNanoseconds() - begin) / 1e6;
    return t;
}

using CardEdits::Edit;

void runEdit(benchmark::State& state, const Edit& edit) {
    const int count = int(state.range(0));
    const bool views = state.range(1) != 0;
    Scene scene(count, views);
    // The passage comments, oldest first: the cards the notes panel shows for the document.
    QList<WorkspaceObject> cards;
    for (const WorkspaceObject& card : scene.workspace->cards())
        if (card.kind == WorkspaceObjectKind::comment)
            cards.append(card);
    std::vector<double> gui, settled;
    int i = 0;
    for (auto _ : state) {
        const WorkspaceObject& card = cards[(i * 7919) % cards.size()];
        scene.clock->advance(std::chrono::seconds(1));
        const Times t = timeOf([&] { return edit(*scene.workspace, card, i); });
        ++i;
        gui.push_back(t.gui);
        settled.push_back(t.settled);
        state.SetIterationTime(t.gui / 1e3);
    }
    state.counters["objects"] = double(scene.workspace->store()->state().objects.size());
    state.counters["gui_p50_ms"] = percentile(gui, 0.5);
    state.counters["gui_p99_ms"] = percentile(gui, 0.99);
    state.counters["gui_max_ms"] = percentile(gui, 1.0);
    state.counters["settled_p50_ms"] = percentile(settled, 0.5);
    state.counters["settled_p99_ms"] = percentile(settled, 0.99);
    state.counters["settled_max_ms"] = percentile(settled, 1.0);
}

void updateNoteText(benchmark::State& state) {
    runEdit(state, CardEdits::updateNoteText);
}

void moveNote(benchmark::State& state) {
    runEdit(state, CardEdits::moveNote);
}

void addDocumentHighlight(benchmark::State& state) {
    runEdit(state, [](WorkspaceController& c, const WorkspaceObject& card, int i) {
        return CardEdits::addDocumentHighlight(c, card.anchors.first().documentId, i);
    });
}

void deleteCard(benchmark::State& state) {
    runEdit(state, CardEdits::deleteCard);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->ArgNames({"objects", "views"});
    b->Args({50'000, 1})->Args({50'000, 0})->Iterations(100);
}

BENCHMARK(updateNoteText)->Apply(sizes);
BENCHMARK(moveNote)->Apply(sizes);
BENCHMARK(addDocumentHighlight)->Apply(sizes);
BENCHMARK(deleteCard)->Apply(sizes);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
