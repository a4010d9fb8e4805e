// What a click on another document of the project holds the GUI thread in the signed-in window: the
// reading pane kept and given the new document (kept:1) against a pane built again for it (kept:0,
// the anchor: what every switch did before, through the same factory), alternated in the same run.
// Two local documents of 40 pages in a project of 600 cards (a notes panel beside the page).
//   held_ms: from the selection's change until it returns (the click's own turn of the event loop);
//   settled_ms: until the new document's pages and markup are loaded, every turn in between included.
// Medians, p90 and max are over the switches. Run from a Release build folder:
//   QT_QPA_PLATFORM=offscreen ./bench/pane_switch_bench --benchmark_counters_tabular=true
#include "DocumentOfPages.h"
#include "Percentile.h"
#include "core/Settings.h"
#include "library/LibraryProject.h"
#include "library/ReaderModel.h"
#include "pdf/PDFKitView.h"
#include "reader/ReaderDetail.h"
#include "reader/ReaderPaneFactory.h"
#include "shell/ReaderShell.h"
#include "shell/ReaderShellState.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

struct Window {
    QTemporaryDir root;
    std::shared_ptr<Settings> settings;
    std::unique_ptr<ReaderModel> model;
    std::unique_ptr<ReaderShellState> state;
    std::unique_ptr<QMainWindow> window;
    ReaderShell* shell = nullptr;
    LibraryProject project;

    explicit Window(bool keep) {
        const QString documents = root.filePath(QStringLiteral("Documents"));
        QDir().mkpath(documents + QStringLiteral("/imports"));
        settings =
            std::make_shared<Settings>(root.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        project = LibraryProject{QUuid::createUuid(), QStringLiteral("Sharma bail matter"), {}, false, {}};
        for (const QString& name : {QStringLiteral("order"), QStringLiteral("affidavit")}) {
            const QString path = QStringLiteral("%1/imports/%2.pdf").arg(documents, name);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(documentOfPages(40));
            file.close();
            LibraryDocument document;
            document.id = QUuid::createUuid();
            document.title = name;
            document.url = QUrl::fromLocalFile(path);
            project.documents.append(document);
        }
        model = std::make_unique<ReaderModel>(ReaderModel::Environment{documents, settings, Clock::system()},
                                              QList<LibraryProject>{project});
        addCards();
        ReaderShellState::Environment environment;
        environment.settings = settings;
        environment.refreshOperations =
            LibraryRefreshTasks::Operations{[]() -> QCoro::Task<> { co_return; },
                                            [](QUuid) -> QCoro::Task<> { co_return; },
                                            {},
                                            [](QUuid) -> QCoro::Task<bool> {
                                                co_return true;
                                            }};
        ShellAccount account;
        account.accountLabel = QStringLiteral("advocate@example.in");
        state = std::make_unique<ReaderShellState>(model.get(), std::move(account), std::move(environment));
        state->bindings()->setShowNotes(true);
        window = std::make_unique<QMainWindow>();
        shell = new ReaderShell(state.get());
        window->setCentralWidget(shell);
        window->resize(1400, 900);
        window->show();
        ReadingPanePlace::Factory factory = ReaderPaneFactory::make(*state, settings);
        if (keep)
            shell->setReadingPaneFactory(std::move(factory));
        else
            shell->setReadingPaneFactory([factory](const LibraryProject& p, const LibraryDocument& d,
                                                   QWidget*) { return factory(p, d, nullptr); });
        state->setSelectedProject(project.id);
        state->setSelectedDocument(project.documents[0].id);
        settleOpen();
    }

    // Cards of both documents, a third on each page's passages.
    void addCards() {
        std::shared_ptr<WorkspaceController> workspace = model->workspace(project.id);
        QCoro::waitFor(workspace->load());
        const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        QList<WorkspaceObject> objects;
        for (int i = 0; i < 600; ++i) {
            WorkspaceObject card{.id = QUuid::createUuid(),
                                 .projectId = project.id,
                                 .spaceId = project.id,
                                 .kind = WorkspaceObjectKind::comment,
                                 .coordSpace = CoordSpace::canvas,
                                 .canvas = CanvasRect{28, 96, 210, 96},
                                 .text = QStringLiteral("Card %1: the notice was not served.").arg(i),
                                 .updatedAt = start.addSecs(i)};
            WorkspaceAnchor anchor{.documentId = project.documents[i % 2].id, .pageIndex = (i / 2) % 40};
            anchor.quads = {WorkspaceAnchor::quad(QRectF(72, 600 - (i % 20) * 20, 300, 14))};
            card.anchors = {anchor};
            objects.append(card);
        }
        QCoro::waitFor(workspace->store()->perform(
            [objects](const WorkspaceStore&) { return WorkspaceStore::Upserts{.objects = objects}; }));
        QCoro::waitFor(workspace->refresh());
    }

    ReaderDetail* pane() const { return qobject_cast<ReaderDetail*>(shell->readingPane()->pane()); }

    void settleOpen() {
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 20000) {
            ReaderDetail* shown = pane();
            if (shown && shown->pdfKitView()->pdfView()->pageCount() > 0 && shown->model().inkReady() &&
                shown->pdfKitView()->pdfView()->firstPagesShown())
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

void switchDocument(benchmark::State& state) {
    const bool keep = state.range(0) != 0;
    Window window(keep);
    std::vector<double> held;
    std::vector<double> settled;
    int next = 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        window.state->setSelectedDocument(window.project.documents[next].id);
        held.push_back(timer.nsecsElapsed() / 1e6);
        window.settleOpen();
        settled.push_back(timer.nsecsElapsed() / 1e6);
        state.SetIterationTime(held.back() / 1e3);
        next = 1 - next;
    }
    state.counters["held_ms"] = percentile(held, 0.5);
    state.counters["held_p90"] = percentile(held, 0.9);
    state.counters["held_max"] = percentile(held, 1.0);
    state.counters["settled_ms"] = percentile(settled, 0.5);
}

BENCHMARK(switchDocument)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
