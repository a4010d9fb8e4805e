// The reader against mutool on real PDFs: a corpus of Debian's documentation packages, fetched and
// unpacked outside the repository by bench/pdf-corpus-setup (PDFs are never committed). For each file of
// a sample (every n-th of the sorted list, so the same files each run), whole process against whole
// process, alternated round by round in a rotating order:
// - open to first page: pdf_first_page (start, open the file in the reader's view at 1440x900, first
//   page painted, exit), once up to the part on screen painted (which may be rendered alone first) and
//   once up to the whole page rendered, against `mutool draw -w W FILE 1` (start, open, the whole page
//   drawn at the view's page width, exit); and ours up to its first paint alone (what a user waits for,
//   without the process's end) against mutool's whole run; beside them the floor any Qt Widgets program
//   stands on: bare_window (start, an empty window of the view's size painted, exit; Qt Widgets alone)
//   against the same mutool run, which no program of this stack can go below;
// - a whole-document search: pdf_first_page --find WORD (start, open, search every page from the first,
//   exit once "n of m" is complete) against `sh -c 'mutool draw -F txt -o - FILE | grep -c -i -F WORD'`,
//   for a common word and one found nowhere (every page ruled out or read through).
// Per file, the ratio of our median to mutool's, in wall time and in CPU time (the children's user and
// system time, a pipeline's both processes); over the files, the median and 90th percentile of those
// ratios, with the load average before and after (other work on the machine shows there). The files
// worst by ratio are printed on stderr.
// Run from a Release build's bench folder (pdf_first_page beside it):
//   bench/pdf-corpus-setup            # once: fetches the packages, installs mutool
//   ./pdf_corpus_bench [--corpus=DIR] [--sample=N (60; 0: every file)] [--rounds=N (3)]
//                      [--min-pages=N (only files of at least N pages, as the page-tree reader counts them)]

#include "ProcessRuns.h"
#include "pdf/PageLayout.h"
#include "pdf/PdfSourceLoader.h"
#include "pdf/ReaderPDFView.h"
#include "pdfengine/PdfPageBox.h"
#include "pdfengine/text/PageTextCache.h"
#include "pdfengine/text/PageTextReading.h"
#include "pdfengine/text/TextHelperPool.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

using namespace processruns;

struct Options {
    QString corpus = QDir::homePath() + QStringLiteral("/.cache/tavrin-pdf-corpus/tree");
    int sample = 60;
    int rounds = 3;
    int minPages = 0;
};

Options& options() {
    static Options made;
    return made;
}

struct Timed {
    double wallMs = 0;
    double cpuMs = 0;
    QByteArray output;
};

// With `stamped`, the program is told when it was started (PDF_FIRST_PAGE_SPAWNED_NS), for it to say
// when its first page was painted.
// `variables` are added to its environment.
std::optional<Timed> run(const QString& program, const QStringList& arguments, bool stamped = false,
                         const QList<std::pair<QString, QString>>& variables = {}) {
    const double cpuBefore = childrenCpuMs();
    std::optional<QProcessEnvironment> environment;
    if (!variables.isEmpty()) {
        environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : variables)
            environment->insert(name, value);
    }
    if (stamped) {
        if (!environment)
            environment = QProcessEnvironment::systemEnvironment();
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        environment->insert(QStringLiteral("PDF_FIRST_PAGE_SPAWNED_NS"),
                            QString::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
    }
    auto ran = timedRun(program, arguments, environment);
    if (!ran)
        return std::nullopt;
    return Timed{ran->first, childrenCpuMs() - cpuBefore, ran->second};
}

// The time from start to the first page painted that pdf_first_page printed, or nothing.
std::optional<double> paintedAfterMs(const QByteArray& output) {
    const QByteArray key = "painted-after-ms ";
    const qsizetype at = output.indexOf(key);
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const double ms = output.mid(at + key.size()).split('\n').value(0).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(ms) : std::nullopt;
}

// The file's pages as the page-tree reader counts them; 0 when it does not read.
int pageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    const PdfPageTree tree = readPdfPageTree(bytes);
    return tree.status == PdfPageTree::Status::Read ? int(tree.pages.size()) : 0;
}

QStringList sampledFiles() {
    QStringList files;
    QDirIterator it(options().corpus, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (options().minPages <= 0 || pageCount(file) >= options().minPages)
            files.append(file);
    }
    files.sort();
    const int sample = options().sample;
    if (sample <= 0 || files.size() <= sample)
        return files;
    QStringList picked;
    for (int i = 0; i < sample; ++i)
        picked.append(files[int(qsizetype(i) * files.size() / sample)]);
    return picked;
}

// The width in pixels of the widest page fitted to the view's width, as the reader shows it.
int pageWidth() {
    static const int width = [] {
        ReaderPDFView view;
        view.resize(1440, 900);
        view.show();
        return int(std::round(view.viewport()->width() - 2 * PageLayout::gap));
    }();
    return width;
}

QString shortName(const QString& path) {
    return QDir(options().corpus).relativeFilePath(path);
}

struct Series {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> painted; // start to first page painted (ours only)
};

struct FileRatios {
    QString file;
    std::vector<double> wall; // one per measure, in the order named
    std::vector<double> cpu;
    std::vector<double> oursMs; // our median wall time per measure, and the anchor's
    std::vector<double> anchorMs;
};

void report(benchmark::State& state, const QStringList& measures, const std::vector<FileRatios>& files,
            double loadBefore) {
    for (int m = 0; m < measures.size(); ++m) {
        std::vector<double> wall, cpu;
        for (const FileRatios& file : files) {
            wall.push_back(file.wall[size_t(m)]);
            cpu.push_back(file.cpu[size_t(m)]);
        }
        const std::string name = measures[m].toStdString();
        state.counters[name + "_wall_p50"] = percentile(wall, 0.5);
        state.counters[name + "_wall_p90"] = percentile(wall, 0.9);
        // A measure up to the first paint has no CPU time of its own (the process goes on to its end).
        if (!cpu.empty() && !std::isnan(cpu.front())) {
            state.counters[name + "_cpu_p50"] = percentile(cpu, 0.5);
            state.counters[name + "_cpu_p90"] = percentile(cpu, 0.9);
        }
        // The worst files by wall-time ratio, to know what to look at.
        std::vector<const FileRatios*> worst;
        for (const FileRatios& file : files)
            worst.push_back(&file);
        std::sort(worst.begin(), worst.end(), [m](const FileRatios* a, const FileRatios* b) {
            return a->wall[size_t(m)] > b->wall[size_t(m)];
        });
        for (size_t i = 0; i < std::min<size_t>(5, worst.size()); ++i) {
            const double cpuRatio = worst[i]->cpu[size_t(m)];
            const QByteArray cpuText =
                std::isnan(cpuRatio) ? QByteArray() : QByteArray::number(cpuRatio, 'f', 2) + "x cpu";
            std::fprintf(stderr, "worst %s: %.2fx wall (%.0f ms against %.0f ms), %s  %s\n",
                         qPrintable(measures[m]), worst[i]->wall[size_t(m)], worst[i]->oursMs[size_t(m)],
                         worst[i]->anchorMs[size_t(m)], cpuText.constData(),
                         qPrintable(shortName(worst[i]->file)));
        }
    }
    state.counters["files"] = double(files.size());
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadAverage();
}

double median(const std::vector<double>& values) {
    return percentile(values, 0.5);
}

// Open to first page: the part on screen, the whole page, mutool's whole page, a bare Qt window; alternated.
void BM_CorpusFirstPage(benchmark::State& state) {
    const QString ours = QCoreApplication::applicationDirPath() + QStringLiteral("/pdf_first_page");
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bare_window");
    const QString viewSize = QStringLiteral("1440x900");
    const QStringList files = sampledFiles();
    if (files.isEmpty()) {
        state.SkipWithError("no PDFs in the corpus: run bench/pdf-corpus-setup");
        return;
    }
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        std::vector<FileRatios> ratios;
        int failed = 0;
        for (const QString& file : files) {
            Series part, whole, mutool, floor;
            for (int round = 0; round < options().rounds; ++round) {
                for (int turn = 0; turn < 4; ++turn) {
                    std::optional<Timed> timed;
                    Series* into = nullptr;
                    switch ((round + turn) % 4) {
                    case 0:
                        timed = run(ours, {file}, true);
                        into = &part;
                        break;
                    case 1:
                        timed = run(ours, {QStringLiteral("--whole-page"), file}, true);
                        into = &whole;
                        break;
                    case 2:
                        timed = run(bare, {viewSize});
                        into = &floor;
                        break;
                    default:
                        timed = run(QStringLiteral("mutool"),
                                    {"draw", "-q", "-w", QString::number(pageWidth()), file, "1"});
                        into = &mutool;
                    }
                    if (timed) {
                        into->wall.push_back(timed->wallMs);
                        into->cpu.push_back(timed->cpuMs);
                        if (auto painted = paintedAfterMs(timed->output))
                            into->painted.push_back(*painted);
                    }
                }
            }
            if (part.wall.size() != size_t(options().rounds) || whole.wall.size() != part.wall.size() ||
                mutool.wall.size() != part.wall.size() || floor.wall.size() != part.wall.size() ||
                part.painted.size() != part.wall.size() || whole.painted.size() != whole.wall.size()) {
                ++failed;
                std::fprintf(stderr, "failed: %s\n", qPrintable(shortName(file)));
                continue;
            }
            const double mutoolWall = median(mutool.wall);
            const double none = std::nan("");
            ratios.push_back({file,
                              {median(part.wall) / mutoolWall, median(whole.wall) / mutoolWall,
                               median(part.painted) / mutoolWall, median(whole.painted) / mutoolWall,
                               median(floor.wall) / mutoolWall},
                              {median(part.cpu) / median(mutool.cpu), median(whole.cpu) / median(mutool.cpu),
                               none, none, median(floor.cpu) / median(mutool.cpu)},
                              {median(part.wall), median(whole.wall), median(part.painted),
                               median(whole.painted), median(floor.wall)},
                              {mutoolWall, mutoolWall, mutoolWall, mutoolWall, mutoolWall}});
        }
        // Whole processes, and ours up to its first page painted (what a user waits for; mutool's run
        // ends with its page drawn) against mutool's whole run; the bare window's whole run against it.
        report(state,
               {QStringLiteral("part_on_screen"), QStringLiteral("whole_page"),
                QStringLiteral("part_on_screen_painted"), QStringLiteral("whole_page_painted"),
                QStringLiteral("qt_window_floor")},
               ratios, loadBefore);
        state.counters["failed"] = failed;
    }
}
BENCHMARK(BM_CorpusFirstPage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A whole-document search for a common word and for one found nowhere, alternated with mutool | grep:
// the file never opened before (its text read by the helpers while the search runs, into a cache
// folder of its own, empty), opened again (its text kept by an untimed run before), and QtPdf's own
// search alone (no text helpers).
void BM_CorpusSearch(benchmark::State& state) {
    const QString ours = QCoreApplication::applicationDirPath() + QStringLiteral("/pdf_first_page");
    const QStringList files = sampledFiles();
    if (files.isEmpty()) {
        state.SkipWithError("no PDFs in the corpus: run bench/pdf-corpus-setup");
        return;
    }
    const QStringList needles{QStringLiteral("the"), QStringLiteral("qzxv")};
    const QStringList kinds{QStringLiteral("cold"), QStringLiteral("kept"), QStringLiteral("qtpdf")};
    const int rounds = std::max(1, options().rounds - 1);
    const QTemporaryDir caches;
    int fresh = 0;
    const auto variablesOf = [&](const QString& kind,
                                 const QString& kept) -> QList<std::pair<QString, QString>> {
        if (kind == QLatin1String("qtpdf"))
            return {{QStringLiteral("PDF_FIRST_PAGE_TEXT"), QStringLiteral("none")}};
        const QString folder =
            kind == QLatin1String("kept") ? kept : caches.filePath(QStringLiteral("fresh-%1").arg(++fresh));
        return {{QStringLiteral("PDF_FIRST_PAGE_TEXT_CACHE"), folder}};
    };
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        std::vector<FileRatios> ratios;
        int failed = 0;
        for (const QString& file : files) {
            FileRatios ratio{file, {}, {}, {}, {}};
            // The text kept by a whole run first, which waits for its helpers to end.
            const QString kept = caches.filePath(QStringLiteral("kept-%1").arg(ratios.size() + failed));
            run(ours, {QStringLiteral("--find"), QStringLiteral("qzxv"), file}, false,
                {{QStringLiteral("PDF_FIRST_PAGE_TEXT_CACHE"), kept},
                 {QStringLiteral("PDF_FIRST_PAGE_WAIT_FOR_TEXT"), QStringLiteral("1")}});
            for (const QString& needle : needles) {
                std::vector<Series> mine(size_t(kinds.size()));
                Series anchor;
                for (int round = 0; round < rounds; ++round) {
                    const int turns = int(kinds.size()) + 1;
                    for (int turn = 0; turn < turns; ++turn) {
                        const int which = (round + turn) % turns; // kinds.size(): mutool
                        const bool oursNow = which < kinds.size();
                        const std::optional<Timed> timed =
                            oursNow
                                ? run(ours, {QStringLiteral("--find"), needle, file}, false,
                                      variablesOf(kinds[which], kept))
                                : run(QStringLiteral("sh"),
                                      {"-c",
                                       QStringLiteral(
                                           "mutool draw -q -F txt -o - \"$0\" | grep -c -i -F \"$1\"; true"),
                                       file, needle});
                        if (timed) {
                            Series& into = oursNow ? mine[size_t(which)] : anchor;
                            into.wall.push_back(timed->wallMs);
                            into.cpu.push_back(timed->cpuMs);
                        }
                    }
                }
                if (anchor.wall.size() != size_t(rounds) ||
                    std::any_of(mine.begin(), mine.end(),
                                [rounds](const Series& s) { return s.wall.size() != size_t(rounds); }))
                    break;
                for (const Series& series : mine) {
                    ratio.wall.push_back(median(series.wall) / median(anchor.wall));
                    ratio.cpu.push_back(median(series.cpu) / median(anchor.cpu));
                    ratio.oursMs.push_back(median(series.wall));
                    ratio.anchorMs.push_back(median(anchor.wall));
                }
                std::fprintf(stderr,
                             "%s %s: cold %.0f ms (cpu %.0f), kept %.0f (cpu %.0f), qtpdf %.0f (cpu %.0f), "
                             "mutool %.0f (cpu %.0f)\n",
                             qPrintable(shortName(file)), qPrintable(needle), median(mine[0].wall),
                             median(mine[0].cpu), median(mine[1].wall), median(mine[1].cpu),
                             median(mine[2].wall), median(mine[2].cpu), median(anchor.wall),
                             median(anchor.cpu));
            }
            if (ratio.wall.size() != size_t(needles.size() * kinds.size())) {
                ++failed;
                std::fprintf(stderr, "failed: %s\n", qPrintable(shortName(file)));
                continue;
            }
            ratios.push_back(std::move(ratio));
        }
        QStringList measures;
        for (const QString& needle : {QStringLiteral("search_common"), QStringLiteral("search_absent")})
            for (const QString& kind : kinds)
                measures.append(needle + QLatin1Char('_') + kind);
        report(state, measures, ratios, loadBefore);
        state.counters["failed"] = failed;
    }
}
BENCHMARK(BM_CorpusSearch)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

QCoro::Task<std::shared_ptr<PdfDocument>> openDocument(QString path) {
    PdfSourceLoader::Opened opened =
        co_await PdfSourceLoader::open(DocumentSource::local(QUrl::fromLocalFile(path)));
    co_return opened ? *opened : nullptr;
}

qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The GUI thread while a document's text is read, as the program reads it (text helpers at the idle
// class, a cache folder of the run's own): the reader's view scrolls at 120 px per 16 ms frame, back to
// the top at the end, from the document shown until every page's text has come; per frame the GUI
// thread's own CPU time (the scroll, its paint and every event handled until the next frame: what the
// thread itself spends, whatever the machine's load) and the frame's wall time past its 16 ms. Each file
// is read twice: never opened (cold) and again (its text kept).
void BM_CorpusGuiWhileTextIsRead(benchmark::State& state) {
    const QStringList files = sampledFiles();
    if (files.isEmpty()) {
        state.SkipWithError("no PDFs in the corpus: run bench/pdf-corpus-setup");
        return;
    }
    constexpr int frameMs = 16;
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        std::vector<double> cold, kept, coldLate, keptLate, readMs;
        int coldOver = 0, keptOver = 0;
        int index = 0;
        for (const QString& file : files) {
            const QTemporaryDir folder;
            PageTextSupply text{
                std::make_shared<TextHelperPool>(),
                std::make_shared<const PageTextCache>(folder.path(), QStringLiteral("benchmark"))};
            for (int pass = 0; pass < 2; ++pass) {
                ReaderPDFView view;
                view.setTextSupply(text);
                view.resize(1440, 900);
                view.show();
                std::shared_ptr<PdfDocument> opened = QCoro::waitFor(openDocument(file));
                if (!opened)
                    break;
                QElapsedTimer read;
                read.start();
                view.setDocument(opened);
                QScrollBar* scroll = view.verticalScrollBar();
                std::vector<double>& cpu = pass == 0 ? cold : kept;
                std::vector<double>& late = pass == 0 ? coldLate : keptLate;
                int& over = pass == 0 ? coldOver : keptOver;
                const size_t framesBefore = cpu.size();
                const auto finished = [&] {
                    PageTextReading* texts = view.renderer() ? view.renderer()->textReading() : nullptr;
                    return texts && texts->isFinished();
                };
                QElapsedTimer frame;
                while (!finished() && read.elapsed() < 120000) {
                    frame.start();
                    const qint64 cpuBefore = threadCpuNs();
                    scroll->setValue(scroll->value() >= scroll->maximum() ? 0 : scroll->value() + 120);
                    view.viewport()->repaint();
                    const qint64 spent = frame.elapsed();
                    if (spent < frameMs) {
                        QEventLoop loop;
                        QTimer::singleShot(int(frameMs - spent), &loop, &QEventLoop::quit);
                        loop.exec();
                    } else {
                        QCoreApplication::processEvents();
                    }
                    const double frameCpu = double(threadCpuNs() - cpuBefore) / 1e6;
                    cpu.push_back(frameCpu);
                    late.push_back(std::max(0.0, double(frame.nsecsElapsed()) / 1e6 - frameMs));
                    over += frameCpu > frameMs;
                }
                if (pass == 0)
                    readMs.push_back(double(read.elapsed()));
                std::fprintf(stderr, "%s %s: %s in %lld ms, %zu frames, GUI cpu per frame max %.1f ms\n",
                             qPrintable(shortName(file)), pass == 0 ? "cold" : "kept",
                             finished() ? "read" : "NOT read", qint64(read.elapsed()),
                             cpu.size() - framesBefore,
                             cpu.size() == framesBefore
                                 ? 0.0
                                 : *std::max_element(cpu.begin() + qsizetype(framesBefore), cpu.end()));
            }
            ++index;
        }
        const auto put = [&state](const char* name, const std::vector<double>& values) {
            if (values.empty())
                return;
            state.counters[std::string(name) + "_p50_ms"] = percentile(values, 0.5);
            state.counters[std::string(name) + "_p99_ms"] = percentile(values, 0.99);
            state.counters[std::string(name) + "_max_ms"] = percentile(values, 1.0);
        };
        put("cold_gui_cpu_frame", cold);
        put("cold_frame_late", coldLate);
        put("kept_gui_cpu_frame", kept);
        put("kept_frame_late", keptLate);
        put("cold_read", readMs);
        state.counters["cold_frames_over_16ms_cpu"] = coldOver;
        state.counters["kept_frames_over_16ms_cpu"] = keptOver;
        state.counters["files"] = index;
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_CorpusGuiWhileTextIsRead)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The corpus options are ours; the rest are Google Benchmark's.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1String("--corpus=")))
            options().corpus = argument.mid(9);
        else if (argument.startsWith(QLatin1String("--sample=")))
            options().sample = argument.mid(9).toInt();
        else if (argument.startsWith(QLatin1String("--rounds=")))
            options().rounds = std::max(1, argument.mid(9).toInt());
        else if (argument.startsWith(QLatin1String("--min-pages=")))
            options().minPages = argument.mid(12).toInt();
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    QApplication app(restCount, rest.data());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
