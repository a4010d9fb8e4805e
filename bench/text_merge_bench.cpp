// One pull's merge of the brief typed on two computers at once, and the write of the record of the
// merge (".merge"), at 200, 2,000 and 20,000 paragraphs of 40 words.
//
// BM_PulledBrief: the store holds the brief with one paragraph changed here; the page brings the
// other computer's version with another paragraph changed and a new one. Each round applies the page
// once as last-writer-wins does (WorkspaceStore::applyRemote alone: the anchor, what a pull of any
// object costs) and once through TextMerge::applyPulled (merged by identity, the result written back
// as a local edit), alternating, each over a fresh store.
// BM_MergeRecordWrite: MergeRecord::save() of a record holding the server's text and kMostSent sent
// texts of such a brief, against the anchor of writing the same number of bytes with QSaveFile.
//
// Figures (milliseconds): *_p50/p90/max wall clock from the call until its task finished; gui_*
// the GUI thread's CPU time meanwhile (the thread runs the event loop while the pool works: this is
// what the window cannot spend on keys and paints); load: the one-minute load average at the end.
// Run from a Release build folder: ./bench/text_merge_bench --benchmark_counters_tabular=true

#include "Percentile.h"
#include "core/Clock.h"
#include "rtf/RtfWriter.h"
#include "sync/workspace/MergeRecord.h"
#include "sync/workspace/WorkspaceStore.h"
#include "text/MergeableText.h"
#include "workspace/FreeText.h"
#include "workspace/TextMerge.h"
#include "workspace/TextTurns.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kRounds = 9;
const QDateTime kStart(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

struct Timed {
    double wallMs = 0;
    double guiMs = 0;
};

template <typename Task> Timed timed(Task&& task) {
    QElapsedTimer wall;
    wall.start();
    const qint64 cpu = threadCpuNs();
    QCoro::waitFor(task());
    return {double(wall.nsecsElapsed()) / 1e6, double(threadCpuNs() - cpu) / 1e6};
}

QString words(int paragraph) {
    static const QStringList kWords =
        QStringLiteral(
            "the petitioner submits that impugned order was passed without notice under section of act "
            "and high court held in appeal respondent contends limitation period expired before filing")
            .split(u' ');
    QStringList out;
    for (int w = 0; w < 40; ++w)
        out.append(kWords[(paragraph * 7 + w) % kWords.size()]);
    return out.join(u' ');
}

// A paragraph of the brief as its editor writes it (in its RTF the text has a size).
ParagraphContent styled(const QString& text) {
    ParagraphContent content{text, {{text.size(), RtfWriter::lookOf({.halfPoints = 24})}}};
    content.normalise();
    return content;
}

// The brief as both computers had it, and each one's edit of it.
struct Briefs {
    WorkspaceObject local;  // as the store holds it: one paragraph changed here
    WorkspaceObject theirs; // as the page brings it: another changed there, and one added
};

Briefs briefs(int paragraphs) {
    QList<MergeableText::Paragraph> base;
    for (int p = 0; p < paragraphs; ++p)
        base.append({ParagraphId::make(), styled(words(p))});
    WorkspaceObject brief{.id = QUuid::createUuid(), .kind = WorkspaceObjectKind::brief};
    brief.updatedAt = kStart;
    brief.version = 1;
    const MergeableText agreed = MergeableText::made(base, 1);
    FreeText::setState(brief, agreed);

    const auto edited = [&](quint64 writer, int changed, bool add) {
        MergeableText text = agreed;
        QList<MergeableText::Paragraph> to = text.paragraphs();
        to[changed].content = styled(to[changed].content.text + QStringLiteral(" and more"));
        if (add)
            to.insert(changed + 1, {ParagraphId::make(), styled(QStringLiteral("A new one."))});
        text.save(agreed.paragraphs(), to, writer);
        WorkspaceObject out = brief;
        FreeText::setState(out, text);
        out.version = 2;
        out.updatedAt = kStart.addSecs(qint64(writer));
        return out;
    };
    return {edited(0x11, paragraphs / 3, false), FreeText::sent(edited(0x23, 2 * paragraphs / 3, true))};
}

std::shared_ptr<WorkspaceStore> storeHolding(const WorkspaceObject& brief) {
    auto store = WorkspaceStore::create();
    QCoro::waitFor(store->hydrate());
    store->applyRemote({Change::upsertOf(brief)});
    return store;
}

void report(benchmark::State& state, const char* name, const std::vector<double>& values) {
    state.counters[std::string(name) + "_p50"] = percentile(values, 0.5);
    state.counters[std::string(name) + "_p90"] = percentile(values, 0.9);
    state.counters[std::string(name) + "_max"] = percentile(values, 1.0);
}

void BM_PulledBrief(benchmark::State& state) {
    const Briefs b = briefs(int(state.range(0)));
    const QList<Change> page{Change::upsertOf(b.theirs)};
    std::vector<double> anchor, merged, gui;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            auto plain = storeHolding(b.local);
            anchor.push_back(timed([&]() -> QCoro::Task<> {
                                 plain->applyRemote(page);
                                 co_return;
                             }).wallMs);

            auto store = storeHolding(b.local);
            TextMerge merge({}, 0x11, QStringLiteral("bench"), Clock::system(), std::make_shared<TextTurns>(),
                            [](const WorkspaceObject&) {});
            const Timed t = timed([&] { return merge.applyPulled(store, page); });
            merged.push_back(t.wallMs);
            gui.push_back(t.guiMs);
            if (FreeText::paragraphs(*store->object(b.local.id)).size() != state.range(0) + 1)
                state.SkipWithError("the merge lost or doubled a paragraph");
        }
    }
    report(state, "lww", anchor);
    report(state, "merge", merged);
    report(state, "gui", gui);
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_PulledBrief)->Arg(200)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MergeRecordWrite(benchmark::State& state) {
    const Briefs b = briefs(int(state.range(0)));
    const WorkspaceObject server = FreeText::received(b.theirs);
    const MergeRecord::Text text{server.richText.value_or(QByteArray()),
                                 server.paragraphTable.value_or(QString()).toLatin1()};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.json.merge"));
    MergeRecord record(path, 0x11, QStringLiteral("bench"));
    QCoro::waitFor(record.load());
    std::vector<double> anchor, written, gui;
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // Every round a change, as a sync makes one.
            record.setServer(b.local.id, text);
            for (qsizetype k = 0; k < MergeRecord::kMostSent; ++k)
                record.addSent(b.local.id, text);
            const Timed t = timed([&] { return record.save(); });
            written.push_back(t.wallMs);
            gui.push_back(t.guiMs);
            bytes = QFile(path).size();

            const QByteArray same(bytes, 'x');
            anchor.push_back(timed([&]() -> QCoro::Task<> {
                                 QSaveFile file(folder.filePath(QStringLiteral("anchor")));
                                 if (!file.open(QIODevice::WriteOnly) || file.write(same) != same.size() ||
                                     !file.commit())
                                     state.SkipWithError("the anchor's write failed");
                                 co_return;
                             }).wallMs);
        }
    }
    report(state, "raw_write", anchor);
    report(state, "record", written);
    report(state, "gui", gui);
    state.counters["file_kB"] = double(bytes) / 1024;
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_MergeRecordWrite)->Arg(200)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
