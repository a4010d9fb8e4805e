// The PDF view's costs on a 500-page text PDF and a 50-page scanned-image PDF, both written with
// QPdfWriter into a temporary folder at start: opening and showing the first page, rendering one page
// at 2x for a 1440-pixel-wide view, one scroll step while pages render, and memory after scrolling
// through every page. pdftoppm (poppler) and mutool draw (MuPDF) render the same files and pages in
// the same run as anchors. Run from a Release build: ./pdf_bench

#include "pdf/PdfDocument.h"
#include "pdf/PdfSourceLoader.h"
#include "pdf/ReaderPDFView.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace {

constexpr int viewWidth = 1440;
constexpr int viewHeight = 900;

struct Files {
    QTemporaryDir folder;
    QString text;
    QString scanned;
    QString out;
};

void writeTextPdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 10));
    const QString sentence = QStringLiteral(
        "%1. The petitioner submits that the impugned order was passed without notice under Section %2.");
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 52; ++line)
            painter.drawText(QPointF(54, 60 + line * 13.5),
                             sentence.arg(page * 52 + line + 1).arg(line + 80));
    }
}

void writeScannedPdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QRandomGenerator random(42);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        // A 200 dpi grey scan: paper grain, a slight tilt and lines of text.
        QImage scan(1700, 2200, QImage::Format_Grayscale8);
        for (int y = 0; y < scan.height(); ++y) {
            uchar* row = scan.scanLine(y);
            for (int x = 0; x < scan.width(); ++x)
                row[x] = uchar(235 + random.bounded(16));
        }
        QPainter ink(&scan);
        ink.rotate(0.4);
        ink.setFont(QFont(QStringLiteral("DejaVu Serif"), 26));
        ink.setPen(QColor(40, 40, 40));
        for (int line = 0; line < 60; ++line)
            ink.drawText(QPointF(150, 160 + line * 33),
                         QStringLiteral("Scanned order page %1, line %2: the matter is listed for hearing.")
                             .arg(page + 1)
                             .arg(line + 1));
        ink.end();
        painter.drawImage(QRectF(0, 0, 612, 792), scan);
    }
}

std::unique_ptr<Files>& madeFiles() {
    static std::unique_ptr<Files> made;
    return made;
}

Files& files() {
    std::unique_ptr<Files>& made = madeFiles();
    if (!made) {
        made = std::make_unique<Files>();
        made->text = made->folder.filePath(QStringLiteral("text-500.pdf"));
        made->scanned = made->folder.filePath(QStringLiteral("scanned-50.pdf"));
        made->out = made->folder.filePath(QStringLiteral("out"));
        writeTextPdf(made->text, 500);
        writeScannedPdf(made->scanned, 50);
    }
    return *made;
}

const QString& fileFor(const benchmark::State& state) {
    return state.range(0) == 0 ? files().text : files().scanned;
}

bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

std::shared_ptr<PdfDocument> openFile(const QString& path) {
    return QCoro::waitFor(PdfSourceLoader::open(DocumentSource::local(QUrl::fromLocalFile(path))));
}

void BM_OpenAndShowFirstPage(benchmark::State& state) {
    const QString& path = fileFor(state);
    for (auto _ : state) {
        ReaderPDFView view;
        view.resize(viewWidth, viewHeight);
        view.show();
        view.setDocument(openFile(path));
        if (!spinUntil([&] { return view.isRendered(0); }))
            state.SkipWithError("first page never rendered");
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
}
BENCHMARK(BM_OpenAndShowFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderPageAt2x(benchmark::State& state) {
    auto document = PdfDocument::open([&] {
        QFile file(fileFor(state));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }());
    const QSizeF size = document->geometry(1).displaySize();
    const QSize pixels(2 * viewWidth, int(2 * viewWidth * size.height() / size.width()));
    for (auto _ : state)
        benchmark::DoNotOptimize(document->render(1, pixels));
}
BENCHMARK(BM_RenderPageAt2x)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One scroll step and its repaint on the GUI thread while the worker renders pages: this is what
// has to fit in a display frame.
void BM_ScrollStepWhileRendering(benchmark::State& state) {
    ReaderPDFView view;
    view.resize(viewWidth, viewHeight);
    view.show();
    view.setDocument(openFile(fileFor(state)));
    QScrollBar* scroll = view.verticalScrollBar();
    for (auto _ : state) {
        scroll->setValue(scroll->value() + 120 >= scroll->maximum() ? 0 : scroll->value() + 120);
        view.viewport()->repaint();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrollStepWhileRendering)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MemoryAfterScrollingAllPages(benchmark::State& state) {
    for (auto _ : state) {
        ReaderPDFView view;
        view.resize(viewWidth, viewHeight);
        view.show();
        view.setDocument(openFile(fileFor(state)));
        for (int page = 0; page < view.pageCount(); ++page) {
            view.goToPage(page);
            if (!spinUntil([&] { return view.isRendered(page); }))
                state.SkipWithError("page never rendered");
        }
        state.counters["rss_MB"] = residentMegabytes();
    }
}
BENCHMARK(BM_MemoryAfterScrollingAllPages)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void runTool(benchmark::State& state, const QString& program, const QStringList& arguments) {
    for (auto _ : state) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError(qPrintable(program + QStringLiteral(" failed")));
            return;
        }
    }
}

// Page numbers are 1-based for both tools: page 1 is the first page, page 2 the one rendered at 2x.
void BM_PdftoppmFirstPage(benchmark::State& state) {
    runTool(state, QStringLiteral("pdftoppm"),
            {"-f", "1", "-l", "1", "-scale-to-x", QString::number(viewWidth), "-scale-to-y", "-1", "-png",
             fileFor(state), files().out});
}
BENCHMARK(BM_PdftoppmFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftoppmPageAt2x(benchmark::State& state) {
    runTool(state, QStringLiteral("pdftoppm"),
            {"-f", "2", "-l", "2", "-scale-to-x", QString::number(2 * viewWidth), "-scale-to-y", "-1", "-png",
             fileFor(state), files().out});
}
BENCHMARK(BM_PdftoppmPageAt2x)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolFirstPage(benchmark::State& state) {
    runTool(
        state, QStringLiteral("mutool"),
        {"draw", "-q", "-o", files().out + ".png", "-w", QString::number(viewWidth), fileFor(state), "1"});
}
BENCHMARK(BM_MutoolFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolPageAt2x(benchmark::State& state) {
    runTool(state, QStringLiteral("mutool"),
            {"draw", "-q", "-o", files().out + ".png", "-w", QString::number(2 * viewWidth), fileFor(state),
             "2"});
}
BENCHMARK(BM_MutoolPageAt2x)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    files(); // written before any timing starts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    madeFiles().reset(); // removes the temporary folder
    return 0;
}
