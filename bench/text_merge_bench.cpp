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
// BM_PulledTextWithoutFacts: a card of as many distinct lines pulled from a server that drops the
// record of facts, its third text in a row (so the two before it are known here and the guess reads
// both): one line changed there, and one or 1,000 added (second Arg); this computer changed another.
// Anchor as in BM_PulledBrief. first_*: the first of the three, with nothing known of the card here.
// BM_TextWithLeavings: MergeableText::save() of one paragraph typed into, and merge() of another
// computer's edit of one, in a text where a tenth of the paragraphs each had a second version kept
// that a save then made a paragraph of its own (each leaves its record behind in the paragraph it
// left, for good), against the same on the text without them; table_kB: the size of each one's facts.
//
// Figures (milliseconds): *_p50/p90/max wall clock from the call until its task finished; gui_*
// the GUI thread's CPU time meanwhile (the thread runs the event loop while the pool works: this is
// what the window cannot spend on keys and paints); load: the one-minute load average at the end.
// Run from a Release build folder: ./bench/text_merge_bench --benchmark_counters_tabular=true

#include "Percentile.h"
#include "ProcessRuns.h"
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

const QStringList& legalWords() {
    static const QStringList kWords =
        QStringLiteral(
            "the petitioner submits that impugned order was passed without notice under section of act "
            "and high court held in appeal respondent contends limitation period expired before filing")
            .split(u' ');
    return kWords;
}

QString words(int paragraph) {
    const QStringList& kWords = legalWords();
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
    state.counters["load"] = processruns::loadAverage();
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
    state.counters["load"] = processruns::loadAverage();
}
BENCHMARK(BM_MergeRecordWrite)->Arg(200)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A line of 40 words, none much like another (the guess of a text without facts matches lines by their
// content, and takes a new one that reads mostly as another for a version of it).
QString distinct(quint64 seed, int line) {
    const QStringList& kWords = legalWords();
    QStringList out;
    quint64 state = seed * 0x9e3779b97f4a7c15ull + quint64(line) * 0xbf58476d1ce4e5b9ull + 1;
    for (int w = 0; w < 40; ++w) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        out.append(kWords[int((state >> 33) % quint64(kWords.size()))]);
    }
    return out.join(u' ');
}

QStringList numberedLines(int lines) {
    QStringList out;
    for (int p = 0; p < lines; ++p)
        out.append(distinct(1, p));
    return out;
}

Change cardText(const QUuid& id, const QStringList& lines, qint64 version) {
    const QUuid space = QUuid::fromString(QStringLiteral("3f0c5c1e-7a51-4c2a-9a0e-5d6a1c2b3e01"));
    WorkspaceObject card =
        WorkspaceObject::note(space, space, lines.join(u'\n'), CanvasRect{0, 0, 200, 120}, kStart, id);
    card.updatedAt = kStart.addSecs(version);
    card.version = version;
    return Change::upsertOf(card);
}

// The anchor of a card's text arriving: last-writer-wins, a store holding `held` (at `version`) taking
// `arriving` (one version on) as it comes.
double lastWriterWinsMs(const QUuid& id, const QStringList& held, qint64 version,
                        const QStringList& arriving) {
    auto plain = WorkspaceStore::create();
    QCoro::waitFor(plain->hydrate());
    plain->applyRemote({cardText(id, held, version)});
    return timed([&]() -> QCoro::Task<> {
               plain->applyRemote({cardText(id, arriving, version + 1)});
               co_return;
           })
        .wallMs;
}

void BM_PulledTextWithoutFacts(benchmark::State& state) {
    const int n = int(state.range(0));
    const QUuid id = QUuid::createUuid();
    const QStringList base = numberedLines(n);
    QStringList second = base;
    second[n / 2] += QStringLiteral(" as amended");
    QStringList third = second;
    third[2 * n / 3] += QStringLiteral(" and more");
    const int added = int(state.range(1));
    for (int k = 0; k < added; ++k)
        third.insert(2 * n / 3 + 1 + k, distinct(2, k));
    std::vector<double> anchor, merged, gui, first;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            anchor.push_back(lastWriterWinsMs(id, second, 2, third));

            auto store = WorkspaceStore::create();
            QCoro::waitFor(store->hydrate());
            TextMerge merge({}, 0x11, QStringLiteral("bench"), Clock::system(), std::make_shared<TextTurns>(),
                            [](const WorkspaceObject&) {});
            first.push_back(timed([&] { return merge.applyPulled(store, {cardText(id, base, 1)}); }).wallMs);
            QCoro::waitFor(merge.applyPulled(store, {cardText(id, second, 2)}));
            // Changed here meanwhile.
            QCoro::waitFor(store->perform([&](const WorkspaceStore& s) -> WorkspaceStore::Upserts {
                WorkspaceObject card = *s.object(id);
                MergeableText text = FreeText::state(card);
                QList<MergeableText::Paragraph> to = text.paragraphs();
                to[n / 3].content.text += QStringLiteral(" here");
                text.save(text.paragraphs(), to, 0x11);
                FreeText::setState(card, text);
                card.version += 1;
                return {.objects = {card}};
            }));
            const Timed t = timed([&] { return merge.applyPulled(store, {cardText(id, third, 3)}); });
            merged.push_back(t.wallMs);
            gui.push_back(t.guiMs);
            if (FreeText::paragraphs(*store->object(id)).size() != n + added)
                state.SkipWithError("the merge lost or doubled a line");
        }
    }
    report(state, "lww", anchor);
    report(state, "merge", merged);
    report(state, "gui", gui);
    report(state, "first", first);
    state.counters["load"] = processruns::loadAverage();
}
BENCHMARK(BM_PulledTextWithoutFacts)
    ->Args({200, 1})
    ->Args({2000, 1})
    ->Args({20000, 1})
    ->Args({2000, 1000})
    ->Args({20000, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A card known here replaced whole by a text without facts of as many other lines: every line of the
// one is a candidate for a change of every line of the other. Lines as prose (0) or made to start
// alike, a third of each the same and the rest different (1), the worst for finding lines alike.
void BM_ReplacedTextWithoutFacts(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool startAlike = state.range(1) == 1;
    const QUuid id = QUuid::createUuid();
    const auto lines = [&](quint64 seed) {
        QStringList out;
        for (int p = 0; p < n; ++p)
            out.append(startAlike ? QStringLiteral("In the matter of the petition filed under Section ") +
                                        distinct(seed, p).left(60)
                                  : distinct(seed, p));
        return out;
    };
    const QStringList before = lines(1), after = lines(2);
    std::vector<double> anchor, merged, gui;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            anchor.push_back(lastWriterWinsMs(id, before, 1, after));

            auto store = WorkspaceStore::create();
            QCoro::waitFor(store->hydrate());
            TextMerge merge({}, 0x11, QStringLiteral("bench"), Clock::system(), std::make_shared<TextTurns>(),
                            [](const WorkspaceObject&) {});
            QCoro::waitFor(merge.applyPulled(store, {cardText(id, before, 1)}));
            const Timed t = timed([&] { return merge.applyPulled(store, {cardText(id, after, 2)}); });
            merged.push_back(t.wallMs);
            gui.push_back(t.guiMs);
            if (FreeText::paragraphs(*store->object(id)).size() != n)
                state.SkipWithError("the merge lost or doubled a line");
        }
    }
    report(state, "lww", anchor);
    report(state, "merge", merged);
    report(state, "gui", gui);
    state.counters["load"] = processruns::loadAverage();
}
BENCHMARK(BM_ReplacedTextWithoutFacts)
    ->Args({2000, 0})
    ->Args({20000, 0})
    ->Args({2000, 1})
    ->Args({20000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A text of `paragraphs` paragraphs, `twins` of them rewritten on two computers at once (both versions
// kept), each second version typed into (a paragraph of its own) and the paragraph it left typed into
// again.
MergeableText withLeavings(int paragraphs, int twins) {
    QList<MergeableText::Paragraph> base;
    for (int p = 0; p < paragraphs; ++p)
        base.append({ParagraphId::make(), styled(QString::number(p) + u' ' + words(p))});
    MergeableText here = MergeableText::made(base, 1);
    if (twins == 0)
        return here;
    const int step = paragraphs / twins;
    const auto rewrite = [&](MergeableText& text, quint64 writer, const QString& as) {
        QList<MergeableText::Paragraph> to = text.paragraphs();
        for (int k = 0; k < twins; ++k)
            to[k * step].content = styled(as + QString::number(k));
        text.save(text.paragraphs(), to, writer);
    };
    MergeableText there = here;
    rewrite(here, 0x11, QStringLiteral("rewritten here "));
    rewrite(there, 0x23, QStringLiteral("rewritten there "));
    here.merge(there);
    QList<MergeableText::Paragraph> to = here.paragraphs();
    for (MergeableText::Paragraph& p : to)
        if (!here.twinOf(p.id).isNull())
            p.content = styled(p.content.text + QStringLiteral(" kept"));
    here.save(here.paragraphs(), to, 0x11);
    to = here.paragraphs();
    for (MergeableText::Paragraph& p : to)
        if (p.content.text.startsWith(QStringLiteral("rewritten")) && !p.content.text.endsWith(u"kept"))
            p.content = styled(p.content.text + QStringLiteral(" again"));
    here.save(here.paragraphs(), to, 0x11);
    return here;
}

void BM_TextWithLeavings(benchmark::State& state) {
    const int n = int(state.range(0));
    const MergeableText texts[2] = {withLeavings(n, 0), withLeavings(n, n / 10)};
    if (texts[1].paragraphs().size() != n + n / 10) {
        state.SkipWithError("the fixture is not the text meant");
        return;
    }
    // The other computer's edit of a paragraph near the end, made on each text.
    MergeableText theirs[2];
    for (int i = 0; i < 2; ++i) {
        theirs[i] = texts[i];
        QList<MergeableText::Paragraph> to = texts[i].paragraphs();
        to[to.size() - 3].content = styled(to[to.size() - 3].content.text + QStringLiteral(" there"));
        theirs[i].save(texts[i].paragraphs(), to, 0x23);
    }
    std::vector<double> saved[2], merged[2];
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round)
            for (int i = 0; i < 2; ++i) {
                MergeableText text = texts[i];
                QList<MergeableText::Paragraph> to = text.paragraphs();
                to[to.size() / 2].content = styled(to[to.size() / 2].content.text + QStringLiteral(" here"));
                saved[i].push_back(timed([&]() -> QCoro::Task<> {
                                       text.save(texts[i].paragraphs(), to, 0x11);
                                       co_return;
                                   }).wallMs);
                MergeableText other = texts[i];
                merged[i].push_back(timed([&]() -> QCoro::Task<> {
                                        other.merge(theirs[i]);
                                        co_return;
                                    }).wallMs);
            }
    }
    report(state, "save", saved[0]);
    report(state, "save_leavings", saved[1]);
    report(state, "merge", merged[0]);
    report(state, "merge_leavings", merged[1]);
    state.counters["table_kB"] = double(texts[0].encode().size()) / 1024;
    state.counters["table_leavings_kB"] = double(texts[1].encode().size()) / 1024;
    state.counters["load"] = processruns::loadAverage();
}
BENCHMARK(BM_TextWithLeavings)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
