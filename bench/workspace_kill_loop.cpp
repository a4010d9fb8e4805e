// A store killed again and again within a second of each start: the journals beside its snapshot
// must stay bounded and its load fast. Not a Google Benchmark: it runs itself as the child it kills.
//
//   workspace_kill_loop run <empty folder> [kills=300] [objects=10000]
//   workspace_kill_loop compare <empty folder> <other build's workspace_kill_loop> [rounds=40]
//   [objects=10000]
//   workspace_kill_loop compare-killed <empty folder> <other build's workspace_kill_loop> [rounds=40]
//   [objects=10000] [kills=300]
//
// seeds a snapshot of `objects` objects (LargeWorkspace's mix), then starts the child that many
// times, each killed (SIGKILL) at a random moment within a second of its start. Before each start
// it measures the journals and the snapshot; each child reports how long its load took. The anchor,
// timed the same way in the same run (alternated), is a child loading the seeded snapshot with no
// journals. Reports medians, tails and the machine's load.
//
// `compare` times the load of one seeded snapshot (no journals) by this build's child and by another
// build's (e.g. main's, as the anchor), alternated, each on a fresh copy of the same file.
// `compare-killed` does the same on a store left by killed children: the seeded snapshot edited by
// children of this build, each killed at a random moment within a second of its load, until the
// snapshot was folded once and its journals hold half its bytes again, or `kills` children died.
#include "LargeWorkspace.h"
#include "core/RegularFile.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/SnapshotDelta.h"
#include "sync/workspace/SnapshotFiles.h"
#include "sync/workspace/WorkspaceStore.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>

namespace {

const QUuid kProject(QStringLiteral("6F1C2D3E-4A5B-4C6D-8E7F-112233445566"));

// CPU time of the whole process (every thread), in microseconds: on a loaded machine the wall time
// of a load says more about the neighbours than about the load.
qint64 processCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// The file beside the store that lists every acknowledged edit ("<id> <version>" lines).
QString acknowledgedPath(const QString& path) {
    return path + QStringLiteral(".acknowledged");
}

// How many of the edits acknowledged to earlier children the loaded store lacks (an older
// version counts as lost).
qint64 lostEdits(const WorkspaceStore& store, const QString& path) {
    QFile file(acknowledgedPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 lost = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        const auto object = store.object(QUuid::fromString(QLatin1String(fields[0])));
        if (!object || object->version < fields[1].toLongLong())
            ++lost;
    }
    return lost;
}

// Loads, says how long that took (wall, then CPU) and how many acknowledged edits it lacks, then
// edits objects until it is killed, saying which edits were saved ("ack <id> <version>").
QCoro::Task<> child(QString path) {
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuBefore = processCpuMicroseconds();
    auto store = WorkspaceStore::forFile(path);
    co_await store->hydrate();
    const qint64 wallMicroseconds = timer.nsecsElapsed() / 1000;
    const qint64 cpuMicroseconds = processCpuMicroseconds() - cpuBefore;
    std::printf("loaded %lld %lld %lld %lld\n", static_cast<long long>(wallMicroseconds),
                static_cast<long long>(store->allObjects().size()), static_cast<long long>(cpuMicroseconds),
                static_cast<long long>(lostEdits(*store, path)));
    std::fflush(stdout);
    const QList<WorkspaceObject> objects = store->allObjects();
    for (qint64 n = 0;; ++n) {
        WorkspaceObject edited = objects[int(QRandomGenerator::global()->bounded(qint64(objects.size())))];
        if (const auto now = store->object(edited.id))
            edited = *now;
        edited.text = QStringLiteral("edit %1 ").arg(n) + QString(200, QChar(u'e'));
        edited.updatedAt = LargeWorkspace::kStart.addSecs(100'000 + n);
        edited.version += 1;
        co_await store->upsert(edited);
        if (!store->saveFailure()) {
            std::printf("ack %s %lld\n", qPrintable(edited.id.toString(QUuid::WithoutBraces)),
                        static_cast<long long>(edited.version));
            std::fflush(stdout);
        }
    }
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// One load's parts in a fresh process, each timed (wall and CPU, ms): the file read, the decoding
// into the store's form, then the whole load through a store.
void phases(const QString& path) {
    const auto timed = [](const char* name, auto&& work) {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = processCpuMicroseconds();
        const long faultsBefore = minorFaults();
        const auto heapBefore = mallinfo2();
        work();
        const auto heapAfter = mallinfo2();
        std::printf("%-7s wall %6.1f ms, CPU %6.1f ms, %ld page faults, heap +%.1f MB (arena %.1f MB, "
                    "mmapped %.1f MB)\n",
                    name, timer.nsecsElapsed() / 1e6, (processCpuMicroseconds() - cpuBefore) / 1e3,
                    minorFaults() - faultsBefore,
                    (double(heapAfter.uordblks + heapAfter.hblkhd) -
                     double(heapBefore.uordblks + heapBefore.hblkhd)) /
                        1e6,
                    double(heapAfter.arena) / 1e6, double(heapAfter.hblkhd) / 1e6);
    };
    QByteArray file;
    std::optional<WorkspaceContent> decoded;
    bool read = false;
    timed("read", [&] { read = RegularFile::readInto(path, file).hasValue(); });
    if (!read)
        return;
    timed("decode", [&] { decoded = FileWorkspacePersistence::decodeContent(file).value(); });
    file = QByteArray();
    timed("store", [&] { QCoro::waitFor(WorkspaceStore::forFile(path)->hydrate()); });
    std::fflush(stdout);
}

qint64 journalBytes(const QString& path) {
    const QFileInfo info(path);
    qint64 bytes = 0;
    for (const QFileInfo& journal :
         info.dir().entryInfoList({info.fileName() + QStringLiteral(".journal-*")}))
        bytes += journal.size();
    return bytes;
}

struct Start {
    double loadMs = -1;
    double loadCpuMs = -1;
    qint64 journalBytes = 0;
    qint64 snapshotBytes = 0;
    qint64 lost = -1; // acknowledged edits the load lacked; -1 when not told
    QList<std::pair<QUuid, qint64>> acknowledged;
};

// Starts the child on `path`, kills it after `killAfterMs` (or once loaded, when negative; or
// `editMs` after it loaded, when that is given).
Start runChild(const QString& self, const QString& path, int killAfterMs, int editMs = -1) {
    Start start{.journalBytes = journalBytes(path), .snapshotBytes = QFileInfo(path).size()};
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, {QStringLiteral("child"), path});
    process.waitForStarted();
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (process.state() == QProcess::Running) {
        if (killAfterMs >= 0 && timer.elapsed() >= killAfterMs)
            break;
        process.waitForReadyRead(5);
        out += process.readAllStandardOutput();
        if (killAfterMs < 0 && out.contains('\n')) {
            if (editMs < 0)
                break;
            QElapsedTimer editing;
            editing.start();
            while (process.state() == QProcess::Running && editing.elapsed() < editMs)
                process.waitForReadyRead(5);
            break;
        }
    }
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished();
    out += process.readAllStandardOutput();
    const QList<QByteArray> lines = out.split('\n');
    if (out.startsWith("loaded ")) {
        const QList<QByteArray> fields = lines.first().split(' ');
        start.loadMs = fields.value(1).toDouble() / 1000.0;
        start.loadCpuMs = fields.value(3).toDouble() / 1000.0;
        if (fields.size() > 4)
            start.lost = fields[4].toLongLong();
    }
    // The last line may be cut short by the kill: only whole lines count.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() == 3 && fields[0] == "ack")
            start.acknowledged.append({QUuid::fromString(QLatin1String(fields[1])), fields[2].toLongLong()});
    }
    return start;
}

double percentile(QList<double> values, double p) {
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(p * (values.size() - 1) + 0.5))];
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QString();
}

int run(const QString& self, const QString& folder, int kills, int objects) {
    const QString path = QDir(folder).filePath(QStringLiteral("ws.json"));
    const QString anchor = QDir(folder).filePath(QStringLiteral("anchor.json"));
    WorkspaceSnapshot seeded{.objects = LargeWorkspace::makeObjects(kProject, objects), .cursor = 1};
    auto bytes = FileWorkspacePersistence::encode(seeded);
    for (const QString& file : {path, anchor}) {
        QFile out(file);
        if (!bytes || !out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size()) {
            std::fprintf(stderr, "cannot seed %s\n", qPrintable(file));
            return 1;
        }
    }
    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    QList<double> loads, anchors, ratios, loadCpus, anchorCpus;
    qint64 mostJournal = 0;
    double mostRatio = 0;
    int loadedStarts = 0;
    QHash<QUuid, qint64> acknowledged;
    qint64 acknowledgedEdits = 0, checkedLoads = 0, lost = 0;
    const auto check = [&](const Start& start) {
        if (start.lost >= 0) {
            ++checkedLoads;
            lost += start.lost;
        }
        for (const auto& [id, version] : start.acknowledged)
            acknowledged[id] = std::max(acknowledged.value(id), version);
        acknowledgedEdits += start.acknowledged.size();
        QFile file(acknowledgedPath(path));
        if (file.open(QIODevice::WriteOnly))
            for (auto it = acknowledged.constBegin(); it != acknowledged.constEnd(); ++it)
                file.write(it.key().toString(QUuid::WithoutBraces).toLatin1() + ' ' +
                           QByteArray::number(it.value()) + '\n');
    };
    for (int i = 0; i < kills; ++i) {
        const Start start = runChild(self, path, int(QRandomGenerator::global()->bounded(1000)));
        check(start);
        const double ratio = start.snapshotBytes > 0 ? double(start.journalBytes) / start.snapshotBytes : 0;
        mostJournal = std::max(mostJournal, start.journalBytes);
        mostRatio = std::max(mostRatio, ratio);
        ratios.append(ratio);
        if (start.loadMs >= 0) {
            loads.append(start.loadMs);
            loadCpus.append(start.loadCpuMs);
            ++loadedStarts;
        }
        if (i % 10 == 0) {
            const Start a = runChild(self, anchor, -1);
            if (a.loadMs >= 0) {
                anchors.append(a.loadMs);
                anchorCpus.append(a.loadCpuMs);
            }
        }
    }
    // The final state loads, whatever moment the last kill hit.
    const Start last = runChild(self, path, -1);
    check(last);
    std::printf("kills: %d (%d reached the end of their load)\n", kills, loadedStarts);
    std::printf("acknowledged edits: %lld (%lld objects); loads checked: %lld; acknowledged edits "
                "missing at a load: %lld\n",
                static_cast<long long>(acknowledgedEdits), static_cast<long long>(acknowledged.size()),
                static_cast<long long>(checkedLoads), static_cast<long long>(lost));
    std::printf("journal bytes before a start: most %lld; journal/snapshot median %.2f p90 %.2f max %.2f\n",
                static_cast<long long>(mostJournal), percentile(ratios, 0.5), percentile(ratios, 0.9),
                mostRatio);
    std::printf("load ms (killed store): median %.1f p90 %.1f max %.1f (n=%lld)\n", percentile(loads, 0.5),
                percentile(loads, 0.9), percentile(loads, 1.0), static_cast<long long>(loads.size()));
    std::printf(
        "load ms (anchor: the seeded snapshot, no journals): median %.1f p90 %.1f max %.1f (n=%lld)\n",
        percentile(anchors, 0.5), percentile(anchors, 0.9), percentile(anchors, 1.0),
        static_cast<long long>(anchors.size()));
    std::printf(
        "load CPU ms, every thread (killed store): median %.1f p90 %.1f; anchor: median %.1f p90 %.1f\n",
        percentile(loadCpus, 0.5), percentile(loadCpus, 0.9), percentile(anchorCpus, 0.5),
        percentile(anchorCpus, 0.9));
    std::printf("last load: %.1f ms; journal files left: %lld bytes; snapshot %lld bytes\n", last.loadMs,
                static_cast<long long>(journalBytes(path)), static_cast<long long>(QFileInfo(path).size()));
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}

// Copies the snapshot `from` and its journals to `to`, in place of what `to` held.
void copyStore(const QString& from, const QString& to) {
    FileWorkspacePersistence::removeFiles(to);
    QFile::copy(from, to);
    const QFileInfo info(from);
    const QString prefix = info.fileName() + QStringLiteral(".journal-");
    for (const QString& journal : info.dir().entryList({prefix + u'*'}, QDir::Files))
        QFile::copy(info.dir().filePath(journal),
                    to + QStringLiteral(".journal-") + journal.mid(prefix.size()));
}

int compare(const QString& self, const QString& folder, const QString& other, int rounds, int objects,
            int kills) {
    const QString seed = QDir(folder).filePath(QStringLiteral("seed.json"));
    const QString path = QDir(folder).filePath(QStringLiteral("ws.json"));
    WorkspaceSnapshot seeded{.objects = LargeWorkspace::makeObjects(kProject, objects), .cursor = 1};
    auto bytes = FileWorkspacePersistence::encode(seeded);
    QFile out(seed);
    if (!bytes || !out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size()) {
        std::fprintf(stderr, "cannot seed %s\n", qPrintable(seed));
        return 1;
    }
    out.close();
    if (kills > 0) {
        // A store as a crash loop leaves it: children of this build killed at random moments of
        // their editing, until a fold at load has replaced the snapshot (its outbox then holds the
        // edited objects) and the journals hold half of it again, or `kills` kills.
        const qint64 seededBytes = QFileInfo(seed).size();
        for (int kill = 0; kill < kills; ++kill) {
            runChild(self, seed, -1, int(QRandomGenerator::global()->bounded(1000)));
            const qint64 snapshotBytes = QFileInfo(seed).size();
            if (snapshotBytes != seededBytes && journalBytes(seed) >= snapshotBytes / 2)
                break;
        }
    }
    std::printf("snapshot: %d objects, %lld bytes, journals %lld bytes; load average before: %s\n", objects,
                static_cast<long long>(QFileInfo(seed).size()), static_cast<long long>(journalBytes(seed)),
                qPrintable(loadAverage()));
    QList<double> wall[2], cpu[2];
    for (int i = 0; i < rounds; ++i) {
        for (int which = 0; which < 2; ++which) {
            // Alternate which goes first, so neither always meets a warmer cache.
            const int program = (i % 2 == 0) ? which : 1 - which;
            copyStore(seed, path);
            const Start start = runChild(program == 0 ? self : other, path, -1);
            if (start.loadMs >= 0) {
                wall[program].append(start.loadMs);
                cpu[program].append(start.loadCpuMs);
            }
        }
    }
    const char* names[2] = {"this build", "anchor (other build)"};
    for (int program = 0; program < 2; ++program)
        std::printf("%-22s load ms wall median %.1f p90 %.1f max %.1f; CPU median %.1f p90 %.1f (n=%lld)\n",
                    names[program], percentile(wall[program], 0.5), percentile(wall[program], 0.9),
                    percentile(wall[program], 1.0), percentile(cpu[program], 0.5),
                    percentile(cpu[program], 0.9), static_cast<long long>(wall[program].size()));
    std::printf("ratio of medians (this / anchor): wall %.2f, CPU %.2f\n",
                percentile(wall[0], 0.5) / percentile(wall[1], 0.5),
                percentile(cpu[0], 0.5) / percentile(cpu[1], 0.5));
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("child") && args.size() > 2) {
        QTimer::singleShot(0, [path = args[2]] { child(path); });
        return app.exec();
    }
    if (args.value(1) == QLatin1String("phases") && args.size() > 2) {
        phases(args[2]);
        return 0;
    }
    if (args.value(1) == QLatin1String("run") && args.size() > 2) {
        return run(args[0], args[2], args.size() > 3 ? args[3].toInt() : 300,
                   args.size() > 4 ? args[4].toInt() : 10'000);
    }
    const bool killed = args.value(1) == QLatin1String("compare-killed");
    if ((args.value(1) == QLatin1String("compare") || killed) && args.size() > 3) {
        return compare(args[0], args[2], args[3], args.size() > 4 ? args[4].toInt() : 40,
                       args.size() > 5 ? args[5].toInt() : 10'000,
                       killed ? (args.size() > 6 ? args[6].toInt() : 300) : 0);
    }
    std::fprintf(stderr,
                 "usage: %s run <empty folder> [kills=300] [objects=10000]\n"
                 "       %s compare <empty folder> <other build's program> [rounds=40] [objects=10000]\n"
                 "       %s compare-killed <empty folder> <other build's program> [rounds=40] "
                 "[objects=10000] [kills=300]\n",
                 argv[0], argv[0], argv[0]);
    return 2;
}
