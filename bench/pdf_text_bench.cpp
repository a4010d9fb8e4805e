// Reading the engine's own text of every page of long real PDFs, whole process against whole process:
// pdf_text_read (start, open the file with the engine, read every page's text with the program's text
// helpers, exit), cold (nothing kept) and kept (the text kept by an earlier run, read from the cache),
// against `mutool draw -F txt -o /dev/null FILE` (start, every page's text, exit). The three alternate
// round by round in a rotating order. Per file: the medians and 90th percentiles of wall time, the
// median CPU time (user and system of the process and its helpers), the helpers' peak resident memory;
// over the files, the median and 90th percentile of our median over mutool's; the load average before
// and after.
// The files: the corpus bench/pdf-corpus-setup fetches (Debian's documentation packages), the largest
// with at least --min-pages pages as the engine counts them.
// Run from a Release build's bench folder (pdf_text_read beside it, the program's folder built):
//   bench/pdf-corpus-setup            # once: fetches the packages, installs mutool
//   ./pdf_text_bench [--corpus=DIR] [--files=N (8)] [--rounds=N (5)] [--min-pages=N (100)]
//                    [--normal-priority (helpers at nice 0, as mutool runs)]

#include "ProcessRuns.h"
#include "pdfengine/PdfEngineLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

using namespace processruns;

struct Options {
    QString corpus = QDir::homePath() + QStringLiteral("/.cache/tavrin-pdf-corpus/tree");
    int files = 8;
    int rounds = 5;
    int minPages = 100;
    bool normalPriority = false;
};

Options& options() {
    static Options made;
    return made;
}

int pageCount(const QString& path) {
    QFile file(path);
    auto engine = PdfEngineLibrary::makeDocument();
    if (!file.open(QIODevice::ReadOnly) || !engine || !(*engine)->load(&file))
        return 0;
    return (*engine)->pageCount();
}

struct LongFile {
    QString path;
    int pages = 0;
};

// The largest files of at least minPages pages.
QList<LongFile> longFiles() {
    QList<QFileInfo> all;
    QDirIterator it(options().corpus, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all.append(QFileInfo(it.next()));
    std::sort(all.begin(), all.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.size() > b.size(); });
    QList<LongFile> picked;
    for (const QFileInfo& info : all) {
        if (picked.size() >= options().files)
            break;
        const int pages = pageCount(info.absoluteFilePath());
        if (pages >= options().minPages)
            picked.append({info.absoluteFilePath(), pages});
    }
    return picked;
}

struct Runs {
    std::vector<double> wall, cpu;
    long helperPeakKb = 0, selfPeakKb = 0;
    int pagesRead = 0;
    int helpers = 0;
};

bool runOnce(const QString& program, const QStringList& arguments, Runs& runs) {
    const double cpuBefore = childrenCpuMs();
    const auto ran = timedRun(program, arguments);
    if (!ran)
        return false;
    runs.wall.push_back(ran->first);
    runs.cpu.push_back(childrenCpuMs() - cpuBefore);
    const QList<QByteArray> words = ran->second.simplified().split(' ');
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "read")
            runs.pagesRead = words[i + 1].toInt();
        else if (words[i] == "helpers")
            runs.helpers = words[i + 1].toInt();
        else if (words[i] == "helper_peak_kb")
            runs.helperPeakKb = std::max(runs.helperPeakKb, words[i + 1].toLong());
        else if (words[i] == "self_peak_kb")
            runs.selfPeakKb = std::max(runs.selfPeakKb, words[i + 1].toLong());
    }
    return true;
}

void BM_WholeTextAgainstMutool(benchmark::State& state) {
    const QString reader =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pdf_text_read"));
    const QList<LongFile> files = longFiles();
    if (files.isEmpty()) {
        state.SkipWithError("no long files in the corpus: run bench/pdf-corpus-setup");
        return;
    }
    const double loadBefore = loadAverage();
    std::vector<double> coldRatios, keptRatios, cpuRatios;
    long helperPeakKb = 0;
    for (auto _ : state) {
        printf("%-44s %5s | %9s %9s %9s | %9s %9s %9s | %9s %9s %9s | %7s %5s %8s\n", "file", "pages",
               "cold p50", "p90", "cpu p50", "kept p50", "p90", "cpu p50", "mutool50", "p90", "cpu p50",
               "read", "help", "peak MB");
        for (const LongFile& file : files) {
            QTemporaryDir cache;
            QStringList cold{file.path};
            if (options().normalPriority)
                cold.append(QStringLiteral("--normal-priority"));
            QStringList kept = cold;
            kept.append(QStringLiteral("--cache=") + cache.path());
            Runs warmUp;
            runOnce(reader, kept, warmUp); // fills the cache for the kept runs
            Runs ours, ourKept, mutool;
            const QString mutoolProgram = QStringLiteral("mutool");
            const QStringList mutoolArguments{QStringLiteral("draw"),      QStringLiteral("-F"),
                                              QStringLiteral("txt"),       QStringLiteral("-o"),
                                              QStringLiteral("/dev/null"), file.path};
            bool ok = true;
            for (int round = 0; round < options().rounds && ok; ++round) {
                for (int turn = 0; turn < 3; ++turn) {
                    switch ((round + turn) % 3) {
                    case 0:
                        ok = ok && runOnce(reader, cold, ours);
                        break;
                    case 1:
                        ok = ok && runOnce(reader, kept, ourKept);
                        break;
                    default:
                        ok = ok && runOnce(mutoolProgram, mutoolArguments, mutool);
                    }
                }
            }
            if (!ok) {
                fprintf(stderr, "%s: a run failed\n", qPrintable(file.path));
                continue;
            }
            helperPeakKb = std::max(helperPeakKb, ours.helperPeakKb);
            printf("%-44s %5d | %9.0f %9.0f %9.0f | %9.0f %9.0f %9.0f | %9.0f %9.0f %9.0f | %7d %5d %8.1f\n",
                   qPrintable(QFileInfo(file.path).fileName().left(44)), file.pages,
                   percentile(ours.wall, 0.5), percentile(ours.wall, 0.9), percentile(ours.cpu, 0.5),
                   percentile(ourKept.wall, 0.5), percentile(ourKept.wall, 0.9), percentile(ourKept.cpu, 0.5),
                   percentile(mutool.wall, 0.5), percentile(mutool.wall, 0.9), percentile(mutool.cpu, 0.5),
                   ours.pagesRead, ours.helpers, double(ours.helperPeakKb) / 1024);
            fflush(stdout);
            coldRatios.push_back(percentile(ours.wall, 0.5) / percentile(mutool.wall, 0.5));
            keptRatios.push_back(percentile(ourKept.wall, 0.5) / percentile(mutool.wall, 0.5));
            cpuRatios.push_back(percentile(ours.cpu, 0.5) / percentile(mutool.cpu, 0.5));
        }
    }
    state.counters["cold_over_mutool_p50"] = percentile(coldRatios, 0.5);
    state.counters["cold_over_mutool_p90"] = percentile(coldRatios, 0.9);
    state.counters["kept_over_mutool_p50"] = percentile(keptRatios, 0.5);
    state.counters["kept_over_mutool_p90"] = percentile(keptRatios, 0.9);
    state.counters["cpu_over_mutool_p50"] = percentile(cpuRatios, 0.5);
    state.counters["cpu_over_mutool_p90"] = percentile(cpuRatios, 0.9);
    state.counters["helper_peak_MB"] = double(helperPeakKb) / 1024;
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadAverage();
}
BENCHMARK(BM_WholeTextAgainstMutool)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1String("--corpus=")))
            options().corpus = argument.mid(9);
        else if (argument.startsWith(QLatin1String("--files=")))
            options().files = argument.mid(8).toInt();
        else if (argument.startsWith(QLatin1String("--rounds=")))
            options().rounds = argument.mid(9).toInt();
        else if (argument.startsWith(QLatin1String("--min-pages=")))
            options().minPages = argument.mid(12).toInt();
        else if (argument == QLatin1String("--normal-priority"))
            options().normalPriority = true;
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
