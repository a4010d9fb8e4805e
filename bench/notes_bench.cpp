// What the notes panel costs the GUI thread beside a 500-page document, for 20 cards (the anchor),
// 200 and 2,000 (a third each project and page notes, passage comments, excerpts):
// - opening: building the panel and laying it out until it has settled;
// - filtering: one change of the filter (all -> comments, or back), until laid out again;
// - scrolling: one step of the panel's scroll bar (48 px) among the document's cards, with its card
//   points republished and the connector canvas repainted where the curves of the cards in view
//   moved (curves_drawn: the curves on screen, on average over the steps).
// Each case is repeated; medians and the worst run are reported. Run from a Release build:
// QT_QPA_PLATFORM=offscreen ./notes_bench
#include "core/Clock.h"
#include "notes/CardPointChannel.h"
#include "notes/ConnectorCanvas.h"
#include "notes/ConnectorGeometry.h"
#include "notes/NotesCanvasView.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

const QUuid kDocument = QUuid::createUuid();

std::shared_ptr<WorkspaceController> workspaceOf(int cards) {
    const QUuid project = QUuid::createUuid();
    auto workspace = std::make_shared<WorkspaceController>(project, project);
    QCoro::waitFor(workspace->load());
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    QList<WorkspaceObject> objects;
    for (int i = 0; i < cards; ++i) {
        const qint64 page = (qint64(i) * 500) / std::max(1, cards);
        WorkspaceObject card{.id = QUuid::createUuid(),
                             .projectId = project,
                             .spaceId = project,
                             .kind = i % 3 == 2 ? WorkspaceObjectKind::excerpt : WorkspaceObjectKind::comment,
                             .coordSpace = CoordSpace::canvas,
                             .canvas = CanvasRect{28, 96, 210, 96},
                             .text =
                                 QStringLiteral("Card %1: the notice under Section 41A was not served on the "
                                                "applicant before the arrest.")
                                     .arg(i),
                             .updatedAt = start.addSecs(i)};
        WorkspaceAnchor anchor{.documentId = kDocument, .pageIndex = page};
        if (i % 3 != 0)
            anchor.quads = {WorkspaceAnchor::quad(QRectF(72, 600 - (i % 20) * 20, 300, 14))};
        if (i % 3 != 0 || i % 6 == 0) // half the notes are project notes, the others page notes
            card.anchors = {anchor};
        if (i % 5 == 1 && !card.anchors.isEmpty())
            card.anchors[0].label = QStringLiteral("Relied on");
        objects.append(card);
    }
    QCoro::waitFor(workspace->store()->perform(
        [objects](const WorkspaceStore&) { return WorkspaceStore::Upserts{.objects = objects}; }));
    QCoro::waitFor(workspace->refresh());
    return workspace;
}

struct Scene {
    std::shared_ptr<WorkspaceController> workspace;
    std::unique_ptr<QWidget> row;
    NotesCanvasView* panel = nullptr;
    ConnectorCanvas* canvas = nullptr;
    CardPointChannel channel;
    AnchorPositions sources;

    explicit Scene(int cards) : workspace(workspaceOf(cards)) {
        row = std::make_unique<QWidget>();
        row->resize(1400, 900);
        // Every passage reported on screen, as a PDF view scrolled to them would.
        int k = 0;
        for (const WorkspaceObject& card : workspace->cards())
            for (int i = 0; i < card.anchors.size(); ++i)
                if (!card.anchors[i].quads.isEmpty())
                    sources.insert(ConnectorGeometry::sourceKey(card.id, i),
                                   QPointF(700, 20 + (k++ * 37) % 860));
        canvas = new ConnectorCanvas(row.get());
        canvas->setGeometry(row->rect());
        // As the reading pane does: only the cards with a point on screen, in the list's order.
        QObject::connect(&channel, &CardPointChannel::pointsChanged, canvas, [this] {
            QList<WorkspaceObject> shown;
            for (const WorkspaceObject& card : workspace->cards())
                if (channel.points().contains(card.id))
                    shown.append(card);
            canvas->setInputs(std::move(shown), sources, channel.points(), 1000);
        });
        row->show();
    }

    void open() {
        panel = new NotesCanvasView(workspace, Clock::system(), row.get());
        panel->model().setDocumentId(kDocument);
        panel->setGeometry(1000, 0, 400, 900);
        panel->setCardPointChannel(&channel);
        panel->show();
        canvas->raise();
        settle();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

double elapsedMs(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

void BM_OpenPanel(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    for (auto _ : state) {
        delete scene.panel;
        scene.panel = nullptr;
        QElapsedTimer held;
        held.start();
        scene.open();
        state.SetIterationTime(elapsedMs(held) / 1e3);
    }
    state.counters["cards"] = double(scene.workspace->cards().size());
}

void BM_Filter(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    scene.open();
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer held;
        held.start();
        scene.panel->model().setFilter(round++ % 2 ? PanelFilter::All : PanelFilter::Comments);
        Scene::settle();
        state.SetIterationTime(elapsedMs(held) / 1e3);
    }
}

void BM_ScrollStep(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    scene.open();
    QScrollBar* bar = scene.panel->scrollArea()->verticalScrollBar();
    // The document's cards, which have curves, are listed after the project notes: start there.
    bar->setValue(bar->maximum());
    Scene::settle();
    int direction = -48;
    double drawn = 0;
    for (auto _ : state) {
        if (bar->value() + direction > bar->maximum() || bar->value() + direction < 0)
            direction = -direction;
        QElapsedTimer held;
        held.start();
        bar->setValue(bar->value() + direction);
        // The canvas and the panel paint what the step marked, as the window's next frame would.
        Scene::settle();
        state.SetIterationTime(elapsedMs(held) / 1e3);
        drawn += double(scene.canvas->connectors().size());
    }
    state.counters["curves_drawn"] = drawn / double(state.iterations());
}

auto worst = [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
};

BENCHMARK(BM_OpenPanel)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("worst", worst)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(4)
    ->Repetitions(5)
    ->ComputeStatistics("worst", worst)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStep)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(60)
    ->Repetitions(5)
    ->ComputeStatistics("worst", worst)
    ->ReportAggregatesOnly(true)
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
