// Typing in a 50-page brief (about 25,000 words, some bold and italic, numbered paragraphs) while the
// project's workspace holds 1,000, 10,000 or 50,000 other objects, through the real brief panel,
// editor, session, controller and snapshot file in a temporary folder. Keys are typed with QTest
// into the middle of the brief, one every kKeyIntervalMs (a fast typist), with the event loop
// waiting (not spinning) in between.
//
// What each figure is:
// - wall_p50/p99, cpu_p50/p99/max: GUI-thread time per key, wall clock and the thread's CPU time
//   (the machine is shared: CPU time leaves out the time other processes took the core). The
//   application times every outermost QCoreApplication::notify() call: every event, timer,
//   queued call and coroutine resumption the GUI thread handles goes through it, the key event
//   itself included. A key's time is the sum of those from its key press until the next key
//   press, so it includes the work the key caused later (saves finishing, lists rebuilt,
//   repaints); the last key also gets the work until its text is on disk.
// - nopaint_p50/p99: the CPU time without painting (update requests and paint events), which any
//   text view spends on a keystroke.
// - key_p50: the key event alone, wall clock (from the press until QTest returns).
// - disk_per_key_kB: bytes the process wrote to disk (/proc/self/io write_bytes, counted when
//   pages are dirtied) while typing, divided by the keys.
// - last_to_disk_ms: from the last key until a save asked after it has finished.
// - brief_kB: the size of the brief's RTF, the yardstick for disk_per_key_kB.
// BM_WholeBriefRtf (the RTF of the whole brief written from scratch after one keystroke) is the
// anchor of BM_BriefRtfAfterAKeystroke (the same as the editor now writes it); both time the
// write alone. The other small cases take apart what a key costs; see their comments.
// Run from a Release build folder: ./bench/brief_typing_bench --benchmark_counters_tabular=true

#include "LargeWorkspace.h"
#include "NoLayout.h"
#include "Percentile.h"
#include "ProcessRuns.h"
#include "brief/BriefEditorView.h"
#include "brief/BriefModal.h"
#include "brief/BriefPanel.h"
#include "brief/BriefPanelController.h"
#include "brief/BriefTextLayout.h"
#include "core/Settings.h"
#include "design/DesignFont.h"
#include "rtf/IncrementalRtfWriter.h"
#include "sync/workspace/Change.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/WorkspaceStore.h"
#include "text/LocalUndoStack.h"
#include "text/ParagraphIdKeeper.h"
#include "workspace/PreferredObject.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kKeys = 400;
constexpr int kKeyIntervalMs = 40;
using LargeWorkspace::kStart;
using LargeWorkspace::makeObject;

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// What the GUI thread has spent so far inside outermost notify() calls.
struct GuiTime {
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
    // The CPU time of update requests and paint events.
    qint64 paintCpuNs = 0;

    GuiTime operator-(const GuiTime& o) const {
        return {wallNs - o.wallNs, cpuNs - o.cpuNs, paintCpuNs - o.paintCpuNs};
    }
};

// Times the GUI thread's work: every outermost notify() call.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    const GuiTime& spent() const { return m_spent; }

    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = threadCpuNs();
        const bool result = QApplication::notify(receiver, event);
        const qint64 cpu = threadCpuNs() - cpuBefore;
        m_spent.wallNs += timer.nsecsElapsed();
        m_spent.cpuNs += cpu;
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
            m_spent.paintCpuNs += cpu;
        --m_depth;
        return result;
    }

private:
    int m_depth = 0;
    GuiTime m_spent;
};

TimedApplication& app() {
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

// 500 paragraphs of 50 words: every fourth numbered, a bold phrase in every third, an italic one
// in every fifth, and a few words outside ASCII.
void writeLongBrief(QTextDocument& document) {
    document.setDefaultFont(designFont(26));
    QTextCursor cursor(&document);
    QTextCharFormat plain;
    plain.setFontPointSize(typographicPointSize(26));
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat italic = plain;
    italic.setFontItalic(true);
    const QStringList words =
        QStringLiteral(
            "the petitioner submits that impugned order was passed without notice under section of act and "
            "high court held in appeal respondent contends limitation period expired before filing writ")
            .split(u' ');
    int number = 0;
    for (int p = 0; p < 500; ++p) {
        if (p > 0)
            cursor.insertBlock();
        if (p % 4 == 0)
            cursor.insertText(QString::number(++number) + QStringLiteral(". "), plain);
        for (int w = 0; w < 50; ++w) {
            const QString word =
                (p * 50 + w) % 97 == 0 ? QStringLiteral("न्यायालय") : words[(p * 7 + w) % words.size()];
            const QTextCharFormat& format = (p % 3 == 0 && w >= 5 && w < 9)     ? bold
                                            : (p % 5 == 0 && w >= 20 && w < 23) ? italic
                                                                                : plain;
            cursor.insertText(word + (w < 49 ? QStringLiteral(" ") : QString()), format);
        }
    }
}

void runEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 60'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        runEventsFor(5);
    }
    return true;
}

// Bytes this process has caused to be written to disk so far.
qint64 diskBytesWritten() {
    QFile file(QStringLiteral("/proc/self/io"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    return 0;
}

void BM_TypingInALongBrief(benchmark::State& state) {
    const int objectCount = int(state.range(0));
    QTemporaryDir dir;
    const QUuid project = QUuid::createUuid();
    const QString path = dir.filePath(QStringLiteral("workspace.json"));

    QTextDocument brief;
    writeLongBrief(brief);
    const QByteArray briefRtf = BriefEditorView::toRTF(brief);
    {
        WorkspaceSnapshot snapshot;
        for (int i = 0; i < objectCount; ++i)
            snapshot.objects.append(makeObject(project, i, kStart.addSecs(i)));
        snapshot.objects.append(WorkspaceObject{.id = QUuid::createUuid(),
                                                .projectId = project,
                                                .spaceId = project,
                                                .kind = WorkspaceObjectKind::brief,
                                                .coordSpace = CoordSpace::canvas,
                                                .richText = briefRtf,
                                                .updatedAt = kStart,
                                                .version = 1});
        snapshot.cursor = objectCount;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(FileWorkspacePersistence::encode(snapshot).value());
    }

    auto workspace = std::make_shared<WorkspaceController>(project, project, path);
    auto settings =
        std::make_shared<Settings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    BriefPanelController controller([&](const QUuid&) { return workspace; });
    QWidget area;
    area.resize(1200, 900);
    double scrollY = 0;
    auto* panel = new BriefPanel(controller, settings,
                                 {.get = [&] { return scrollY; },
                                  .set =
                                      [&](double y) {
                                          scrollY = y;
                                      }},
                                 &area);
    area.show();
    controller.setSelectedProject(project);
    controller.setShowBrief(true);
    if (!waitUntil([&] { return panel->modal() != nullptr; })) {
        state.SkipWithError("the brief did not open");
        return;
    }
    BriefEditorView* editor = panel->modal()->editor();
    runEventsFor(200);
    if (editor->document()->blockCount() != 500) {
        state.SkipWithError("the brief did not load whole");
        return;
    }
    // The caret in the middle of a paragraph in the middle of the brief.
    QTextCursor caret(editor->document()->findBlockByNumber(250));
    caret.movePosition(QTextCursor::NextWord, QTextCursor::MoveAnchor, 10);
    editor->setTextCursor(caret);
    editor->setFocus();
    runEventsFor(100);

    const QString typed = QStringLiteral("the court finds that the notice was served ");
    std::vector<double> wallMs, cpuMs, unpaintedMs, keyMs;
    for (auto _ : state) {
        const qint64 writtenBefore = diskBytesWritten();
        GuiTime atKey = app().spent();
        const auto endKey = [&] {
            const GuiTime key = app().spent() - atKey;
            wallMs.push_back(key.wallNs / 1e6);
            cpuMs.push_back(key.cpuNs / 1e6);
            unpaintedMs.push_back((key.cpuNs - key.paintCpuNs) / 1e6);
        };
        QElapsedTimer lastKey;
        for (int k = 0; k < kKeys; ++k) {
            if (k > 0)
                endKey();
            atKey = app().spent();
            const QChar c = typed[k % typed.size()];
            QElapsedTimer keyTimer;
            keyTimer.start();
            lastKey.start();
            if (k % 50 == 49)
                QTest::keyClick(editor, Qt::Key_Backspace);
            else
                QTest::keyClick(editor, c.toLatin1());
            keyMs.push_back(keyTimer.nsecsElapsed() / 1e6);
            runEventsFor(kKeyIntervalMs);
        }
        // Until the last key's text is on disk: a save asked now covers it.
        bool written = false;
        [](std::shared_ptr<WorkspaceStore> store, bool& done) -> QCoro::Task<> {
            co_await store->persist();
            done = true;
        }(workspace->store(), written);
        waitUntil([&] { return written; });
        state.counters["last_to_disk_ms"] = lastKey.nsecsElapsed() / 1e6;
        runEventsFor(50);
        endKey();
        state.counters["disk_per_key_kB"] = (diskBytesWritten() - writtenBefore) / 1e3 / kKeys;
    }
    const auto saved = workspace->briefRichText();
    if (!saved || *saved != BriefEditorView::toRTF(*editor->document()))
        state.SkipWithError("the last text was not saved");
    state.counters["objects"] = objectCount;
    state.counters["brief_kB"] = briefRtf.size() / 1e3;
    state.counters["wall_p50_ms"] = percentile(wallMs, 0.5);
    state.counters["wall_p99_ms"] = percentile(wallMs, 0.99);
    state.counters["cpu_p50_ms"] = percentile(cpuMs, 0.5);
    state.counters["cpu_p99_ms"] = percentile(cpuMs, 0.99);
    state.counters["cpu_max_ms"] = percentile(cpuMs, 1.0);
    state.counters["nopaint_p50_ms"] = percentile(unpaintedMs, 0.5);
    state.counters["nopaint_p99_ms"] = percentile(unpaintedMs, 0.99);
    state.counters["key_p50_ms"] = percentile(keyMs, 0.5);

    controller.setShowBrief(false);
    runEventsFor(50);
}
BENCHMARK(BM_TypingInALongBrief)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The anchor: the RTF of the whole 50-page brief, written from scratch, after one keystroke.
void BM_WholeBriefRtf(benchmark::State& state) {
    QTextDocument document;
    writeLongBrief(document);
    QTextCursor cursor(document.findBlockByNumber(250));
    int i = 0;
    for (auto _ : state) {
        cursor.insertText(QString(QChar(u'a' + i++ % 26)));
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(BriefEditorView::toRTF(document));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_WholeBriefRtf)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The brief's RTF after one keystroke, as the editor now writes it: only the changed paragraph is
// encoded anew. Compare with BM_WholeBriefRtf.
void BM_BriefRtfAfterAKeystroke(benchmark::State& state) {
    QTextDocument document;
    writeLongBrief(document);
    IncrementalRtfWriter writer(&document, kTypographicPointsPerDesignPoint);
    writer.write();
    QTextCursor cursor(document.findBlockByNumber(250));
    int i = 0;
    for (auto _ : state) {
        cursor.insertText(QString(QChar(u'a' + i++ % 26)));
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(writer.write());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["paragraphs_encoded"] = writer.lastEncodedParagraphs();
}
BENCHMARK(BM_BriefRtfAfterAKeystroke)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Briefs of many paragraphs: 50,000 empty ones ("\\par" only, the costliest input for its size that
// the reader accepts) or 50,000 short ones, a bold word in every other.
QByteArray manyParagraphsRtf(bool withText) {
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int p = 0; p < 50'000; ++p) {
        if (withText)
            rtf += p % 2 ? "The petitioner {\\b submits} that notice was served. " : "Held: appeal allowed. ";
        rtf += "\\par ";
    }
    return rtf + "}";
}

// Reading such a brief into a document. Its anchor, BM_PlainTextOfManyParagraphs, puts the same text
// in as plain text: what the document itself costs per paragraph.
void BM_ReadManyParagraphs(benchmark::State& state) {
    const QByteArray rtf = manyParagraphsRtf(state.range(0) != 0);
    for (auto _ : state) {
        QTextDocument document;
        if (!BriefEditorView::readRTF(rtf, document))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(document.blockCount());
    }
}
BENCHMARK(BM_ReadManyParagraphs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainTextOfManyParagraphs(benchmark::State& state) {
    QTextDocument read;
    BriefEditorView::readRTF(manyParagraphsRtf(state.range(0) != 0), read);
    const QString text = read.toPlainText();
    for (auto _ : state) {
        QTextDocument document;
        document.setUndoRedoEnabled(false);
        document.setPlainText(text);
        benchmark::DoNotOptimize(document.blockCount());
    }
}
BENCHMARK(BM_PlainTextOfManyParagraphs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Types the next letter (by `typed`) into the editor and handles the events it caused: milliseconds,
// wall clock.
double typeALetter(BriefEditorView& editor, int& typed) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&editor, char('a' + typed++ % 26));
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

// One key into the editor holding a brief, with an owner that keeps nothing: the editor's own share
// of a keystroke (the text view's handling, the RTF, and the layout and painting the key causes,
// run before the next key). Arg 0: the 50-page brief (the anchor); 1: 50,000 short paragraphs;
// 2: 50,000 empty ones; 3: as 1, but laid out by Qt's own text layout instead of the editor's (it
// moves every paragraph below the caret at each key): the anchor for 1; 4: as 1 with every hundredth
// paragraph in Urdu (right to left: each paragraph's direction is then read from its text); 5: as 4
// with Qt's layout, the anchor for 4. The whole brief is laid out before the first key.
// key_p50/p99/max_ms are per key, wall clock, after the editor's first two keys; first_keys_max_ms
// is the slower of those two; open_ms is the making of the editor (reading the RTF, and encoding it
// once for the keys to come).
void BM_KeyInTheEditorAlone(benchmark::State& state) {
    QByteArray rtf;
    int middle = 250;
    if (state.range(0) == 0) {
        QTextDocument brief;
        writeLongBrief(brief);
        rtf = BriefEditorView::toRTF(brief);
    } else if (state.range(0) >= 4) {
        QTextDocument brief;
        QTextDocument mixed;
        BriefEditorView::readRTF(manyParagraphsRtf(true), brief);
        QStringList paragraphs = brief.toPlainText().split(QChar(u'\n'));
        for (qsizetype p = 50; p < paragraphs.size(); p += 100)
            paragraphs[p] = QStringLiteral("عدالت نے اپیل منظور کی۔");
        mixed.setPlainText(paragraphs.join(QChar(u'\n')));
        rtf = BriefEditorView::toRTF(mixed);
        middle = 25'000;
    } else {
        rtf = manyParagraphsRtf(state.range(0) != 2);
        middle = 25'000;
    }
    qsizetype sent = 0;
    QElapsedTimer opening;
    opening.start();
    BriefEditorView editor(rtf, nullptr, 26, {}, [&](const QByteArray& written) { sent += written.size(); });
    state.counters["open_ms"] = opening.nsecsElapsed() / 1e6;
    editor.resize(760, 640);
    if (state.range(0) == 3 || state.range(0) == 5) {
        // Without a layout of its own the document makes Qt's.
        QPaintDevice* device = editor.document()->documentLayout()->paintDevice();
        editor.document()->setDocumentLayout(nullptr);
        editor.document()->documentLayout()->setPaintDevice(device);
    }
    editor.show();
    runEventsFor(100);
    if (auto* layout = qobject_cast<BriefTextLayout*>(editor.document()->documentLayout()))
        layout->finishLayout();
    else
        editor.document()->documentLayout()->documentSize(); // Qt's layout finishes when asked its size
    QTextCursor caret(editor.document()->findBlockByNumber(middle));
    editor.setTextCursor(caret);
    editor.ensureCursorVisible();
    runEventsFor(100);
    std::vector<double> keyMs;
    int i = 0;
    // The editor's first two keys are timed apart: each sends the first RTF of its size this process
    // allocates (2 MB at 50,000 paragraphs), and the allocator's first pages of that size cost more
    // than the key itself.
    double firstKeysMs = 0;
    for (int k = 0; k < 2; ++k)
        firstKeysMs = std::max(firstKeysMs, typeALetter(editor, i));
    for (auto _ : state)
        keyMs.push_back(typeALetter(editor, i));
    benchmark::DoNotOptimize(sent);
    state.counters["paragraphs"] = editor.document()->blockCount();
    state.counters["key_p50_ms"] = percentile(keyMs, 0.5);
    state.counters["key_p99_ms"] = percentile(keyMs, 0.99);
    state.counters["key_max_ms"] = percentile(keyMs, 1.0);
    state.counters["first_keys_max_ms"] = firstKeysMs;
}
BENCHMARK(BM_KeyInTheEditorAlone)
    ->Arg(0)
    ->Arg(1)
    ->Arg(3)
    ->Arg(2)
    ->Arg(4)
    ->Arg(5)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// A brief of one word of 256,000 letters, which the editor can break only anywhere (Arg 1), against its
// anchor, the same letters in words of seven (Arg 0). open_ms: the editor made (the RTF read and
// encoded once) and every line laid out; key_p50/p99/max_ms: a letter typed in the middle of the
// word, until the events it caused are handled, wall clock.
void BM_OneLongWord(benchmark::State& state) {
    const bool oneWord = state.range(0) == 1;
    QString letters;
    letters.reserve(256'000);
    for (int i = 0; i < 256'000; ++i)
        letters += !oneWord && i % 8 == 7 ? QChar(u' ') : QChar(u'a' + i % 26);
    QTextDocument brief;
    brief.setPlainText(letters);
    const QByteArray rtf = BriefEditorView::toRTF(brief);

    QElapsedTimer opening;
    opening.start();
    BriefEditorView editor(rtf, nullptr, 26, {}, [](const QByteArray&) {});
    editor.resize(760, 640);
    editor.show();
    QCoreApplication::processEvents();
    static_cast<BriefTextLayout*>(editor.document()->documentLayout())->finishLayout();
    state.counters["open_ms"] = opening.nsecsElapsed() / 1e6;
    QTextCursor caret(editor.document());
    caret.setPosition(128'000);
    editor.setTextCursor(caret);
    editor.ensureCursorVisible();
    QCoreApplication::processEvents();

    std::vector<double> keyMs;
    int i = 0;
    for (auto _ : state)
        keyMs.push_back(typeALetter(editor, i));
    state.counters["lines"] = editor.document()->firstBlock().layout()->lineCount();
    state.counters["key_p50_ms"] = percentile(keyMs, 0.5);
    state.counters["key_p99_ms"] = percentile(keyMs, 0.99);
    state.counters["key_max_ms"] = percentile(keyMs, 1.0);
}
BENCHMARK(BM_OneLongWord)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

// A store in memory holding the benchmark's mix of objects.
std::shared_ptr<WorkspaceStore> memoryStore(QUuid project, int objectCount) {
    auto store = WorkspaceStore::create();
    for (int i = 0; i < objectCount; ++i)
        store->applyRemote(Change::upsertOf(makeObject(project, i, kStart.addSecs(i))));
    return store;
}

// One save of the whole brief through the controller over a store that keeps nothing on disk (so
// it completes within the call): finding the brief, stamping, applying and queueing it, and
// bringing brief() up to date. This is the save's share of a key apart from the snapshot writes.
void BM_SaveBriefWithoutDisk(benchmark::State& state) {
    const QUuid project = QUuid::createUuid();
    WorkspaceController controller(project, project, memoryStore(project, int(state.range(0))), nullptr);
    QTextDocument brief;
    writeLongBrief(brief);
    QByteArray rtf = BriefEditorView::toRTF(brief);
    QCoro::waitFor(controller.saveBrief(rtf));
    int i = 0;
    for (auto _ : state) {
        rtf[rtf.size() / 2] = char('a' + i++ % 26);
        auto save = controller.saveBrief(rtf);
        if (!save.isReady())
            state.SkipWithError("the save did not complete within the call");
    }
}
BENCHMARK(BM_SaveBriefWithoutDisk)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

// What else a save costs on the GUI thread, at each size: the copy of the whole state the store
// takes before each snapshot write (its writes are coalesced: one per write, not per key), the
// rebuild of every list that saving the brief ran per keystroke before, and the search among the
// objects that a save now makes only when the brief shown is gone.
void BM_StoreSnapshotCopy(benchmark::State& state) {
    auto store = memoryStore(QUuid::createUuid(), int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store->snapshot());
}
BENCHMARK(BM_StoreSnapshotCopy)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void BM_ListsRebuilt(benchmark::State& state) {
    const QUuid project = QUuid::createUuid();
    WorkspaceController controller(project, project, memoryStore(project, int(state.range(0))), nullptr);
    for (auto _ : state)
        QCoro::waitFor(controller.refresh());
}
BENCHMARK(BM_ListsRebuilt)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void BM_BriefFoundAmongTheObjects(benchmark::State& state) {
    auto store = memoryStore(QUuid::createUuid(), int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(preferredBrief(store->state().objects));
}
BENCHMARK(BM_BriefFoundAmongTheObjects)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

// The paragraphs' identities and the undo history of what is typed, per key, in a brief of 20,000
// paragraphs: a letter typed in the middle, and a Return every 20 keys (a paragraph made, the rest
// moved up one). Arg 0: the document alone (the anchor); 1: with its ParagraphIdKeeper; 2: with the
// keeper and a LocalUndoStack, as the brief's editor has them. key_p50/p99/max_us per key, wall clock.
void BM_IdentitiesAndUndoPerKey(benchmark::State& state) {
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    document.setDocumentLayout(new NoLayout(&document));
    QStringList paragraphs;
    for (int p = 0; p < 20'000; ++p)
        paragraphs.append(
            QStringLiteral("Paragraph %1: the petitioner submits that notice was served.").arg(p));
    document.setPlainText(paragraphs.join(QChar(u'\n')));
    ParagraphIdKeeper* keeper = state.range(0) >= 1 ? new ParagraphIdKeeper(&document) : nullptr;
    if (state.range(0) >= 2)
        new LocalUndoStack(&document, keeper);
    QTextCursor caret(document.findBlockByNumber(10'000));
    caret.movePosition(QTextCursor::EndOfBlock);
    std::vector<double> keyUs;
    int typed = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (++typed % 20 == 0)
            caret.insertBlock();
        else
            caret.insertText(QString(QChar(u'a' + typed % 26)));
        keyUs.push_back(timer.nsecsElapsed() / 1e3);
    }
    state.counters["paragraphs"] = document.blockCount();
    state.counters["key_p50_us"] = percentile(keyUs, 0.5);
    state.counters["key_p99_us"] = percentile(keyUs, 0.99);
    state.counters["key_max_us"] = percentile(keyUs, 1.0);
}
BENCHMARK(BM_IdentitiesAndUndoPerKey)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// Another computer's text shown in an open editor holding a brief of 2,000 or 20,000 paragraphs (Arg),
// three paragraphs of it changed, one added and one gone: showText, on the GUI thread. Its anchor,
// BM_ReadArrivingText, reads the same RTF into a document: the part no way of showing it can skip.
QByteArray briefOfParagraphs(int count, int changed) {
    QTextDocument document;
    QTextCursor cursor(&document);
    for (int p = 0; p < count; ++p) {
        if (p > 0)
            cursor.insertBlock();
        cursor.insertText(
            QStringLiteral("Paragraph %1: the petitioner submits that notice was served.").arg(p));
        if (changed && (p == count / 4 || p == count / 2 || p == count - 3))
            cursor.insertText(QStringLiteral(" Amended there."));
        ParagraphIds::set(cursor, ParagraphId{quint64(p + 1)});
    }
    if (changed) {
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("Added there."));
        ParagraphIds::set(cursor, ParagraphId{quint64(count + 1)});
        const QTextBlock goneBlock = document.findBlockByNumber(count / 3);
        QTextCursor gone(&document);
        gone.setPosition(goneBlock.position() - 1);
        gone.setPosition(goneBlock.position() + goneBlock.length() - 1, QTextCursor::KeepAnchor);
        gone.removeSelectedText();
    }
    return BriefEditorView::toRTF(document);
}

void BM_ShowArrivingText(benchmark::State& state) {
    const int count = int(state.range(0));
    const QByteArray before = briefOfParagraphs(count, 0), after = briefOfParagraphs(count, 1);
    for (auto _ : state) {
        state.PauseTiming();
        BriefEditorView editor(before, nullptr, 26, {}, {});
        editor.resize(760, 640);
        state.ResumeTiming();
        benchmark::DoNotOptimize(editor.showText(after));
    }
}
BENCHMARK(BM_ShowArrivingText)->Arg(2'000)->Arg(20'000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ReadArrivingText(benchmark::State& state) {
    const QByteArray after = briefOfParagraphs(int(state.range(0)), 1);
    for (auto _ : state) {
        QTextDocument document;
        benchmark::DoNotOptimize(BriefEditorView::readRTF(after, document));
    }
}
BENCHMARK(BM_ReadArrivingText)->Arg(2'000)->Arg(20'000)->Iterations(5)->Unit(benchmark::kMillisecond);

// A paste of 1,000, 10,000 or 50,000 lines (Arg; each as long as a paragraph of the brief) into the middle
// of an open editor holding a brief of 2,000 paragraphs, on the GUI thread: paste_ms, the call (the check
// of the reader's bounds, the lines inserted, their identities, the RTF sent to the owner and the undo
// step); events_ms, the events it left (layout, paint). Its anchor, qt_paste_ms and qt_events_ms, is the
// same paste into a plain QTextEdit holding the same text: what any text view spends on it. Medians and
// worst of five rounds, alternating. whole_rtf_ms: the RTF of the whole text after the paste written from
// scratch (more than the editor writes: it encodes the pasted paragraphs alone).
void BM_PasteIntoTheEditor(benchmark::State& state) {
    const QByteArray brief = briefOfParagraphs(2'000, 0);
    QStringList lines;
    for (int k = 0; k < state.range(0); ++k)
        lines.append(
            QStringLiteral("Pasted %1: the respondent contends that the limitation period expired.").arg(k));
    const QString pasted = lines.join(u'\n');
    const auto pasteInto = [&](QTextEdit& view, qsizetype& sent) {
        view.resize(760, 640);
        view.show();
        runEventsFor(50);
        QTextCursor caret(view.document()->findBlockByNumber(1'000));
        view.setTextCursor(caret);
        auto* copy = new QMimeData;
        copy->setText(pasted);
        QApplication::clipboard()->setMimeData(copy);
        QElapsedTimer timer;
        timer.start();
        view.paste();
        const double pasteMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(sent);
        return std::pair(pasteMs, timer.nsecsElapsed() / 1e6);
    };
    std::vector<double> paste, events, qtPaste, qtEvents, wholeRtf;
    qsizetype sent = 0;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            {
                BriefEditorView editor(brief, nullptr, 26, {},
                                       [&](const QByteArray& rtf) { sent = rtf.size(); });
                const auto [p, e] = pasteInto(editor, sent);
                paste.push_back(p);
                events.push_back(e);
                if (editor.document()->blockCount() != 2'000 + state.range(0) - 1)
                    state.SkipWithError("the paste was not taken whole");
                QElapsedTimer timer;
                timer.start();
                benchmark::DoNotOptimize(BriefEditorView::toRTF(*editor.document()));
                wholeRtf.push_back(timer.nsecsElapsed() / 1e6);
            }
            {
                QTextEdit plain;
                plain.setAcceptRichText(false);
                plain.document()->setUndoRedoEnabled(false);
                QTextDocument read;
                BriefEditorView::readRTF(brief, read);
                plain.setPlainText(read.toPlainText());
                const auto [p, e] = pasteInto(plain, sent);
                qtPaste.push_back(p);
                qtEvents.push_back(e);
            }
        }
    }
    state.counters["paste_ms"] = percentile(paste, 0.5);
    state.counters["paste_max_ms"] = percentile(paste, 1.0);
    state.counters["events_ms"] = percentile(events, 0.5);
    state.counters["qt_paste_ms"] = percentile(qtPaste, 0.5);
    state.counters["qt_paste_max_ms"] = percentile(qtPaste, 1.0);
    state.counters["qt_events_ms"] = percentile(qtEvents, 0.5);
    state.counters["rtf_kB"] = double(sent) / 1024;
    state.counters["whole_rtf_ms"] = percentile(wholeRtf, 0.5);
    state.counters["load"] = processruns::loadAverage();
}
BENCHMARK(BM_PasteIntoTheEditor)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    // The offscreen platform warns about every font it looks at.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.text.font.db=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
