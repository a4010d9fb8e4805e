#include "sync/workspace/WorkspaceJournal.h"

#include "AsyncTest.h"
#include "WorkspaceFixtures.h"
#include "core/Clock.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/SnapshotFiles.h"
#include "sync/workspace/WorkspaceStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

// A store over a file keeps each save as one checksummed record in a journal beside the snapshot.
// These tests read the files back as a new process would and compare with what the store held.
namespace {

using fx::t;
using Ops = std::function<QCoro::Task<>(WorkspaceStore&)>;

using fx::readAll;
using fx::write;

QStringList files(const QTemporaryDir& dir, const QString& pattern = QStringLiteral("*")) {
    return QDir(dir.path()).entryList({pattern}, QDir::Files, QDir::Name);
}

qint64 journalBytes(const QTemporaryDir& dir) {
    qint64 bytes = 0;
    for (const QString& name : files(dir, QStringLiteral("*.journal-*")))
        bytes += QFileInfo(dir.filePath(name)).size();
    return bytes;
}

// What a new process finds in the files: the snapshot with every journal applied.
WorkspaceSnapshot stored(const QString& path) {
    auto loaded = await(FileWorkspacePersistence(path).load());
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().description.toStdString());
    return loaded && loaded->has_value() ? **loaded : WorkspaceSnapshot{};
}

// Equal as a store holds them: objects and links in any order, the outbox in order.
bool sameState(const WorkspaceSnapshot& a, const WorkspaceSnapshot& b) {
    return QSet<WorkspaceObject>(a.objects.begin(), a.objects.end()) ==
               QSet<WorkspaceObject>(b.objects.begin(), b.objects.end()) &&
           QSet<WorkspaceLink>(a.links.begin(), a.links.end()) ==
               QSet<WorkspaceLink>(b.links.begin(), b.links.end()) &&
           a.tombstones == b.tombstones && a.outbox == b.outbox && a.cursor == b.cursor;
}
void expectSameState(const WorkspaceSnapshot& actual, const WorkspaceSnapshot& expected, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(QSet<WorkspaceObject>(actual.objects.begin(), actual.objects.end()),
              QSet<WorkspaceObject>(expected.objects.begin(), expected.objects.end()));
    EXPECT_EQ(QSet<WorkspaceLink>(actual.links.begin(), actual.links.end()),
              QSet<WorkspaceLink>(expected.links.begin(), expected.links.end()));
    EXPECT_EQ(actual.tombstones, expected.tombstones);
    EXPECT_EQ(actual.outbox, expected.outbox);
    EXPECT_EQ(actual.cursor, expected.cursor);
}

QCoro::Task<> pull(WorkspaceStore& s, QList<Change> changes, qint64 cursor) {
    for (const Change& c : changes)
        s.applyRemote(c);
    s.setCursor(cursor);
    co_await s.persist();
}

// Each sequence runs against a store over a file; after it, and again after folding the journals
// into the snapshot, a fresh load equals the store.
TEST(WorkspaceJournal, ReplayGivesTheStoreState) {
    struct Case {
        const char* name;
        Ops ops;
    };
    const std::vector<Case> cases = {
        {"upserts and edits",
         [](WorkspaceStore& s) -> QCoro::Task<> {
             co_await s.upsert(fx::object(1, t(1)));
             co_await s.upsert(fx::object(2, t(1)));
             co_await s.upsert(fx::object(1, t(2), QStringLiteral("edited")));
             co_await s.upsert(fx::link(3, t(3)));
         }},
        {"deletes and re-adds under tombstones",
         [](WorkspaceStore& s) -> QCoro::Task<> {
             co_await s.upsert(fx::object(1, t(1)));
             co_await s.upsert(fx::link(2, t(1)));
             co_await s.deleteObject(fx::id(1), t(5));
             co_await s.deleteLink(fx::id(2), t(5));
             co_await s.upsert(fx::object(1, t(5), QStringLiteral("refused: not after the tombstone")));
             co_await s.upsert(fx::link(2, t(6)));
         }},
        {"pulls, the cursor and pulled deletions",
         [](WorkspaceStore& s) -> QCoro::Task<> {
             co_await s.upsert(fx::object(1, t(1)));
             const QList<Change> first{Change::upsertOf(fx::object(2, t(2))),
                                       Change::upsertOf(fx::object(3, t(2)))};
             co_await pull(s, first, 7);
             const QList<Change> second{Change::deletion(SyncEntityType::object, fx::id(2), t(4))};
             co_await pull(s, second, 9);
             s.setCursor(12);
             co_await s.persist();
         }},
        {"pushes drop only the equal entries, the outbox keeps its order",
         [](WorkspaceStore& s) -> QCoro::Task<> {
             co_await s.upsert(fx::object(1, t(1)));
             co_await s.upsert(fx::object(2, t(1)));
             co_await s.upsert(fx::object(3, t(1)));
             const QList<Change> pushed = s.outbox();
             co_await s.upsert(fx::object(2, t(2), QStringLiteral("after the push started")));
             co_await s.markPushed(pushed);
             co_await s.upsert(fx::object(4, t(3)));
             co_await s.upsert(fx::object(1, t(4)));
         }},
        {"edits coalesced into one save",
         [](WorkspaceStore& s) -> QCoro::Task<> {
             auto a = s.upsert(fx::object(1, t(1)));
             auto b = s.upsert(fx::object(2, t(1)));
             auto c = s.upsert(fx::object(1, t(2), QStringLiteral("again")));
             auto d = s.deleteObject(fx::id(2), t(3));
             co_await a;
             co_await b;
             co_await c;
             co_await d;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ws.json"));
        WorkspaceSnapshot expected;
        for (int round = 0; round < 2; ++round) {
            auto store = WorkspaceStore::forFile(path);
            await(store->hydrate());
            await(c.ops(*store));
            expected = store->snapshot();
            expectSameState(stored(path), expected, "journal replayed");
        }
        EXPECT_FALSE(QFile::exists(path)) << "nothing folded yet";
        EXPECT_EQ(files(dir, QStringLiteral("*.journal-*")).size(), 2) << "one journal per process";
        ASSERT_TRUE(await(FileWorkspacePersistence(path).fold()));
        EXPECT_TRUE(files(dir, QStringLiteral("*.journal-*")).isEmpty());
        expectSameState(stored(path), expected, "folded");
    }
}

// Every field of every record kind reads back as written, also across slices coded in parallel
// and with an outbox upsert named by its entity's value in the record rather than written again,
// with texts that need escaping; a non-finite number fails the record instead of writing null.
TEST(WorkspaceJournal, RecordsReadBackAsWritten) {
    // Also a U+FEFF first and a lone surrogate last, which UTF-8 cannot hold.
    WorkspaceObject rich =
        fx::object(1, t(1, 234),
                   QChar(0xfeff) + QStringLiteral("quote \" back\\slash \n tab\t \u0001 Hindi \u0939\u093f") +
                       QChar(0xd800));
    rich.kind = WorkspaceObjectKind::ink;
    rich.color = QStringLiteral("#FFD60A");
    rich.inkData = QByteArray("\x00\xff{}", 4);
    rich.richText = QByteArray("{\\rtf1 x}");
    rich.deletedAt = t(-5, 999);
    rich.version = std::numeric_limits<qint64>::max();
    rich.canvas = CanvasRect{-0.0, 1e-9, 1e300, 0.1};
    rich.anchors = {WorkspaceAnchor{.documentId = fx::id(7),
                                    .pageId = fx::id(8),
                                    .pageIndex = 3,
                                    .quads = {WorkspaceAnchor::quad(QRectF(0.1, 0.2, 0.3, 0.4)), {}},
                                    .quoteExact = QChar(0xdc00) + QStringLiteral("\n\ufeffexact"),
                                    .label = QStringLiteral("label")},
                    WorkspaceAnchor{.documentId = fx::id(9)}};
    WorkspaceLink link = fx::link(2, t(2, 1));
    link.deletedAt = t(3);
    Change pulled = Change::upsertOf(link);
    pulled.seq = -4;
    SnapshotDelta delta{
        .entities = {EntityRecord{.id = rich.id, .object = rich},
                     EntityRecord{.id = link.id, .link = link, .tombstone = t(4)},
                     EntityRecord{.id = fx::id(3)}},
        .outbox = {OutboxRecord{.entityId = rich.id, .change = Change::upsertOf(rich)},
                   OutboxRecord{.entityId = link.id, .change = pulled}, OutboxRecord{.entityId = fx::id(5)},
                   // Not the value the record gives the entity: written out.
                   OutboxRecord{.entityId = fx::id(100), .change = Change::upsertOf(fx::object(100, t(-1)))}},
        .cursor = -1};
    for (int i = 0; i < 1500; ++i)
        delta.entities.append(EntityRecord{.id = fx::id(100 + i), .object = fx::object(100 + i, t(i))});
    const auto line = WorkspaceJournal::encodeRecord(delta);
    ASSERT_TRUE(line) << line.error().description.toStdString();
    const auto reading = WorkspaceJournal::read(WorkspaceJournal::kHeader + *line);
    EXPECT_EQ(reading.end, WorkspaceJournal::Reading::End::Clean);
    ASSERT_EQ(reading.records.size(), 1);
    EXPECT_EQ(reading.records[0], delta);

    delta.entities[700].object->canvas = CanvasRect{0, std::nan(""), 1, 1};
    EXPECT_FALSE(WorkspaceJournal::encodeRecord(delta));
}

// Two stores of one file are never live at once; the fixture runs edits and reloads.
struct JournalFixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("ws.json"));

    WorkspaceSnapshot edit(const Ops& ops) {
        auto store = WorkspaceStore::forFile(path);
        await(store->hydrate());
        await(ops(*store));
        return store->snapshot();
    }
    QString lastJournal() const {
        const QStringList journals = files(dir, QStringLiteral("*.journal-*"));
        return journals.isEmpty() ? QString() : dir.filePath(journals.last());
    }
};

const Ops kThreeEdits = [](WorkspaceStore& s) -> QCoro::Task<> {
    co_await s.upsert(fx::object(1, t(1)));
    co_await s.upsert(fx::link(2, t(2)));
    co_await s.deleteObject(fx::id(3), t(3));
    const QList<Change> pushed{Change::upsertOf(fx::object(1, t(1)))};
    co_await s.markPushed(pushed);
};
// One save: a pulled object, a pulled deletion of a link still in the outbox, and the cursor.
const Ops kLastEdit = [](WorkspaceStore& s) -> QCoro::Task<> {
    const QList<Change> pulled{Change::upsertOf(fx::object(4, t(4), QStringLiteral("the last edit"))),
                               Change::deletion(SyncEntityType::link, fx::id(2), t(5))};
    co_await pull(s, pulled, 40);
};

// A kill while the last record is written leaves a prefix of it, never its line feed without the
// rest: the store opens with the state before that edit, without an error, and nothing is put
// aside. A whole record that lacks only its line feed is that record.
TEST(WorkspaceJournal, AWriteCutShortAtAnyByteLosesOnlyThatEdit) {
    JournalFixture f;
    const WorkspaceSnapshot before = f.edit(kThreeEdits);
    const WorkspaceSnapshot after = f.edit(kLastEdit);
    ASSERT_FALSE(sameState(before, after));
    // The reopened store wrote its one record to a journal of its own.
    const QString journal = f.lastJournal();
    const QByteArray whole = readAll(journal);
    ASSERT_EQ(whole.count('\n'), 2) << "the journal's header and one record";
    expectSameState(stored(f.path), after, "whole");

    for (qsizetype cut = 0; cut < whole.size() - 1; ++cut) {
        write(journal, whole.first(cut));
        if (!sameState(stored(f.path), before)) {
            ADD_FAILURE() << "cut at byte " << cut;
            break;
        }
    }
    write(journal, whole.chopped(1));
    expectSameState(stored(f.path), after, "all but the line feed");
    write(journal, whole.first(whole.size() / 2));
    expectSameState(stored(f.path), before, "cut in the middle");
    EXPECT_TRUE(files(f.dir, QStringLiteral("*.unreadable-*")).isEmpty());
    // The next process appends after the torn record without hiding what it writes.
    const WorkspaceSnapshot later =
        f.edit([](WorkspaceStore& s) -> QCoro::Task<> { co_await s.upsert(fx::object(5, t(5))); });
    expectSameState(stored(f.path), later, "after the torn record");
    EXPECT_EQ(later.objects.size(), 2);
    EXPECT_TRUE(files(f.dir, QStringLiteral("*.unreadable-*")).isEmpty());
}

// Every file of a folder, to put back as it was.
QHash<QString, QByteArray> contents(const QTemporaryDir& dir) {
    QHash<QString, QByteArray> all;
    for (const QString& name : files(dir))
        all.insert(name, readAll(dir.filePath(name)));
    return all;
}
void putBack(const QTemporaryDir& dir, const QHash<QString, QByteArray>& all) {
    for (const QString& name : files(dir))
        QFile::remove(dir.filePath(name));
    for (auto it = all.constBegin(); it != all.constEnd(); ++it)
        write(dir.filePath(it.key()), it.value());
}

// A whole line (ending in its line feed) that fails its check cannot come from a cut-short write:
// like damage in the middle, the state stops before it, the journal is kept aside byte for byte
// and the store reports it, so an acknowledged edit is never dropped unseen.
TEST(WorkspaceJournal, ADamagedWholeRecordIsKeptAsideAndReported) {
    JournalFixture f;
    const WorkspaceSnapshot twoEdits = f.edit([](WorkspaceStore& s) -> QCoro::Task<> {
        co_await s.upsert(fx::object(1, t(1)));
        co_await s.upsert(fx::link(2, t(2)));
    });
    // The second process writes two records to its journal.
    WorkspaceSnapshot before;
    const WorkspaceSnapshot after = f.edit([&before](WorkspaceStore& s) -> QCoro::Task<> {
        co_await s.deleteObject(fx::id(3), t(3));
        before = s.snapshot();
        co_await kLastEdit(s);
    });
    const QStringList journals = files(f.dir, QStringLiteral("*.journal-*"));
    ASSERT_EQ(journals.size(), 2);
    const QHash<QString, QByteArray> original = contents(f.dir);
    const QByteArray last = original.value(journals[1]);
    ASSERT_EQ(last.count('\n'), 3);
    const qsizetype lastRecord = last.lastIndexOf('\n', last.size() - 2) + 1;

    struct Case {
        QString name;
        QString journal;
        qsizetype byte;
        int bit;
        const WorkspaceSnapshot* expected;
        QStringList keptAside; // the journals set aside, reported as damage
    };
    std::vector<Case> cases = {
        {"the last record's line feed", journals[1], last.size() - 1, 0, &after, {}},
        {"the line feed of the record before it", journals[1], lastRecord - 1, 1, &twoEdits, {journals[1]}},
        {"the first journal's header", journals[0], 3, 2, nullptr, journals},
    };
    for (qsizetype at = lastRecord; at < last.size() - 1; ++at)
        cases.push_back({QStringLiteral("byte %1 of the last record").arg(at),
                         journals[1],
                         at,
                         int(at % 8),
                         &before,
                         {journals[1]}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        putBack(f.dir, original);
        QByteArray damaged = original.value(c.journal);
        damaged[c.byte] = char(damaged[c.byte] ^ (1 << c.bit));
        write(f.dir.filePath(c.journal), damaged);
        auto store = WorkspaceStore::forFile(f.path);
        await(store->hydrate());
        if (c.expected)
            expectSameState(store->snapshot(), *c.expected, "loaded");
        else
            EXPECT_TRUE(store->allObjects().isEmpty());
        const QStringList aside = files(f.dir, QStringLiteral("*.unreadable-*"));
        if (c.keptAside.isEmpty()) {
            EXPECT_FALSE(store->damage());
            EXPECT_TRUE(aside.isEmpty());
            continue;
        }
        ASSERT_TRUE(store->damage());
        EXPECT_EQ(store->damage()->kind, WorkspaceDamage::Kind::Journal);
        ASSERT_EQ(store->damage()->keptAt.size(), c.keptAside.size());
        for (qsizetype i = 0; i < c.keptAside.size(); ++i) {
            const QString keptAt = store->damage()->keptAt[i];
            EXPECT_TRUE(
                QFileInfo(keptAt).fileName().startsWith(c.keptAside[i] + QStringLiteral(".unreadable-")));
            const QByteArray expected =
                c.keptAside[i] == c.journal ? damaged : original.value(c.keptAside[i]);
            if (readAll(keptAt) != expected)
                ADD_FAILURE() << "not kept as it was: " << keptAt.toStdString();
        }
        if (c.name.startsWith(u"byte "))
            continue;
        // Told once: the next start finds the state again, and no damage.
        await(store->upsert(fx::object(9, t(9))));
        const WorkspaceSnapshot edited = store->snapshot();
        store.reset();
        auto again = WorkspaceStore::forFile(f.path);
        await(again->hydrate());
        EXPECT_FALSE(again->damage());
        expectSameState(again->snapshot(), edited, "started again");
        EXPECT_EQ(files(f.dir, QStringLiteral("*.unreadable-*")), aside) << "what was kept aside stays";
    }
}

// A bad record with good ones after it is harm from outside: the state stops before it, with the
// cursor of that moment; the records before it are kept (written into the snapshot at once, so the
// next start finds them too), and the damaged journal and later ones are set aside, not read again.
TEST(WorkspaceJournal, DamageInsideAJournalStopsThereAndKeepsTheRestAside) {
    JournalFixture f;
    f.edit([](WorkspaceStore& s) -> QCoro::Task<> {
        co_await s.upsert(fx::object(1, t(1)));
        s.setCursor(5);
        co_await s.persist();
    });
    const QString journal = f.lastJournal();
    f.edit([](WorkspaceStore& s) -> QCoro::Task<> { co_await s.upsert(fx::object(2, t(2))); });
    // The second process wrote to a second journal; damage the first journal's second record
    // (the cursor) and put a good record after it.
    const QByteArray original = readAll(journal);
    const qsizetype second = original.indexOf('\n', original.indexOf('\n') + 1) + 1;
    QByteArray bytes = original;
    bytes[second + 20] = char(bytes[second + 20] ^ 0x04);
    bytes += original.mid(second);
    write(journal, bytes);

    const WorkspaceSnapshot recovered = f.edit([](WorkspaceStore& s) -> QCoro::Task<> {
        EXPECT_EQ(s.allObjects(), QList<WorkspaceObject>{fx::object(1, t(1))});
        EXPECT_EQ(s.cursor(), 0) << "the next sync pulls again from where the state stops";
        EXPECT_TRUE(s.damage() && s.damage()->keptAt.size() == 2);
        co_await s.upsert(fx::object(3, t(3)));
    });
    EXPECT_EQ(files(f.dir, QStringLiteral("*.unreadable-*")).size(), 2)
        << files(f.dir).join(u' ').toStdString();
    EXPECT_TRUE(QFile::exists(f.path));
    for (int start = 0; start < 2; ++start)
        expectSameState(stored(f.path), recovered, "reopened after the damage");
    EXPECT_EQ(recovered.objects.size(), 2);
}

// The fold writes the snapshot and then deletes the journals; a crash in between leaves both. The
// journals' records state absolute values, so replaying them over the snapshot changes nothing.
TEST(WorkspaceJournal, ACrashBetweenTheFoldsSnapshotAndTheJournalsDeletionLosesNothing) {
    for (const int deletedBeforeTheCrash : {0, 1}) {
        SCOPED_TRACE(deletedBeforeTheCrash);
        JournalFixture f;
        f.edit(kThreeEdits);
        const WorkspaceSnapshot folded = f.edit(kLastEdit);
        const QStringList journals = files(f.dir, QStringLiteral("*.journal-*"));
        ASSERT_EQ(journals.size(), 2);
        // What the fold had written when the process died.
        QSaveFile snapshot(f.path);
        ASSERT_TRUE(snapshot.open(QIODevice::WriteOnly));
        snapshot.write(*FileWorkspacePersistence::encode(stored(f.path)));
        ASSERT_TRUE(snapshot.commit());
        for (int i = 0; i < deletedBeforeTheCrash; ++i)
            QFile::remove(f.dir.filePath(journals[i]));

        expectSameState(stored(f.path), folded, "reopened");
        const WorkspaceSnapshot later =
            f.edit([](WorkspaceStore& s) -> QCoro::Task<> { co_await s.deleteLink(fx::id(2), t(9)); });
        expectSameState(stored(f.path), later, "edited after reopening");
        ASSERT_TRUE(await(FileWorkspacePersistence(f.path).fold()));
        expectSameState(stored(f.path), later, "folded again");
        EXPECT_EQ(files(f.dir), QStringList{QStringLiteral("ws.json")});
    }
}

// A snapshot written before journals existed opens as it is; edits go to a journal beside it, and
// the fold writes the same snapshot format.
TEST(WorkspaceJournal, AnOlderSnapshotFileLoadsAndKeepsItsFormat) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    const WorkspaceSnapshot old{.objects = {fx::object(1, t(1))},
                                .tombstones = {{fx::id(2), t(2)}},
                                .outbox = {Change::upsertOf(fx::object(1, t(1)))},
                                .cursor = 3};
    const QByteArray oldBytes = *FileWorkspacePersistence::encode(old);
    write(path, oldBytes);
    WorkspaceSnapshot expected;
    {
        auto store = WorkspaceStore::forFile(path);
        await(store->hydrate());
        expectSameState(store->snapshot(), old, "loaded");
        await(store->upsert(fx::object(4, t(4))));
        expected = store->snapshot();
    }
    EXPECT_EQ(readAll(path), oldBytes) << "an edit leaves the snapshot alone";
    expectSameState(stored(path), expected, "with the journal");
    ASSERT_TRUE(await(FileWorkspacePersistence(path).fold()));
    auto decoded = FileWorkspacePersistence::decode(readAll(path));
    ASSERT_TRUE(decoded) << decoded.error().description.toStdString();
    expectSameState(*decoded, expected, "the folded file on its own");
}

// A journal that cannot be written keeps today's contract: nothing dropped, reported once, written
// again on the store's clock; the retry carries every change made meanwhile.
TEST(WorkspaceJournal, AFailedAppendIsReportedAndRetriedWithEverythingSinceAndTheOrderKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    {
        auto store = WorkspaceStore::forFile(path);
        await(store->upsert(fx::object(1, t(1))));
    }
    // The next journal's name is taken by a folder: opening it fails.
    const QString blocked = SnapshotFiles::journalPath(path, 2);
    ASSERT_TRUE(QDir().mkpath(blocked));
    auto clock = std::make_shared<ManualClock>();
    auto store = WorkspaceStore::forFile(path);
    store->setClock(clock);
    QObject listener;
    int reports = 0;
    store->addSaveFailureListener(&listener, [&] { ++reports; });
    await(store->upsert(fx::object(2, t(2))));
    ASSERT_TRUE(store->saveFailure());
    await(store->upsert(fx::object(1, t(3), QStringLiteral("edited while failing"))));
    await(store->upsert(fx::object(2, t(4))));
    EXPECT_EQ(reports, 1);

    ASSERT_TRUE(QDir(blocked).removeRecursively());
    clock->advance(WorkspaceStore::kSaveRetryDelay);
    ASSERT_TRUE(waitUntil([&] { return !store->saveFailure(); }));
    EXPECT_EQ(reports, 2);
    expectSameState(stored(path), store->snapshot(), "after the retry");
    EXPECT_EQ(store->outbox().size(), 2);
    EXPECT_EQ(store->outbox().last().entityId, fx::id(2));
}

// A disk that holds only so many more bytes: a write takes what fits and then fails as a full
// file system does. Held for as long as the store of `path` lives.
struct SmallDisk {
    std::shared_ptr<SnapshotFiles> files;
    std::shared_ptr<qint64> free = std::make_shared<qint64>(std::numeric_limits<qint64>::max());
    std::shared_ptr<int> error = std::make_shared<int>(ENOSPC);

    explicit SmallDisk(const QString& path) : files(SnapshotFiles::of(path)) {
        files->setFileWrite([free = free, error = error](int fd, const char* data, qint64 size) -> qint64 {
            const qint64 fits = std::min(size, *free);
            if (fits == 0) {
                errno = *error;
                return -1;
            }
            const qint64 wrote = ::write(fd, data, size_t(fits));
            if (wrote > 0)
                *free -= wrote;
            return wrote;
        });
    }
    void fill(qint64 bytesLeft = 0, int why = ENOSPC) {
        *free = bytesLeft;
        *error = why;
    }
    void makeRoom() { *free = std::numeric_limits<qint64>::max(); }
};

// The coroutine that awaited a save reads that save's outcome, not the one before it: the first
// edit on a full disk is reported failed, the first one after space returns is reported saved.
TEST(WorkspaceJournal, AnAwaitedSaveReadsItsOwnOutcome) {
    JournalFixture f;
    SmallDisk disk(f.path);
    auto store = WorkspaceStore::forFile(f.path);
    await(store->upsert(fx::object(1, t(1))));
    QList<bool> failedAsSeen;
    await([&](WorkspaceStore& s) -> QCoro::Task<> {
        disk.fill();
        co_await s.upsert(fx::object(2, t(2)));
        failedAsSeen.append(s.saveFailure().has_value());
        co_await s.upsert(fx::object(3, t(3)));
        failedAsSeen.append(s.saveFailure().has_value());
        disk.makeRoom();
        co_await s.upsert(fx::object(4, t(4)));
        failedAsSeen.append(s.saveFailure().has_value());
    }(*store));
    EXPECT_EQ(failedAsSeen, (QList<bool>{true, true, false}));
    expectSameState(stored(f.path), store->snapshot(), "once space returned");
}

// A write cut short by a full disk reports the system's reason; a new reason is news to the
// listeners, the same one again is not.
TEST(WorkspaceJournal, AFullDiskIsReportedWithTheSystemsReason) {
    JournalFixture f;
    SmallDisk disk(f.path);
    auto store = WorkspaceStore::forFile(f.path);
    store->setClock(std::make_shared<ManualClock>());
    await(store->upsert(fx::object(1, t(1))));
    QObject listener;
    QStringList heard;
    store->addSaveFailureListener(&listener, [&] {
        heard.append(store->saveFailure() ? store->saveFailure()->description : QStringLiteral("saved"));
    });
    const auto description = [&] {
        return store->saveFailure() ? store->saveFailure()->description : QString();
    };

    disk.fill(40); // part of the record fits into the journal that exists
    await(store->upsert(fx::object(2, t(2), QString(200, u'x'))));
    EXPECT_TRUE(description().endsWith(QStringLiteral(": ") + qt_error_string(ENOSPC)))
        << description().toStdString();
    EXPECT_TRUE(description().contains(u"ws.json.journal-1")) << description().toStdString();
    await(store->upsert(fx::object(3, t(3))));
    disk.fill(0, EIO);
    await(store->upsert(fx::object(4, t(4))));
    EXPECT_TRUE(description().endsWith(QStringLiteral(": ") + qt_error_string(EIO)))
        << description().toStdString();
    disk.makeRoom();
    await(store->upsert(fx::object(5, t(5))));
    ASSERT_EQ(heard.size(), 3) << heard.join(u'|').toStdString();
    EXPECT_TRUE(heard[0].endsWith(qt_error_string(ENOSPC)));
    EXPECT_TRUE(heard[1].endsWith(qt_error_string(EIO)));
    EXPECT_EQ(heard[2], QStringLiteral("saved"));
    expectSameState(stored(f.path), store->snapshot(), "once space returned");
}

// Failed saves leave no journal files and no cut-short records behind: the journal goes back to
// what it held, and the save that works goes on in it.
TEST(WorkspaceJournal, FailedSavesLeaveNoFilesBehind) {
    struct Case {
        const char* name;
        bool journalOpen; // a journal of this process exists when the disk fills
        qint64 bytesLeft;
    };
    const std::vector<Case> cases = {
        {"nothing fits, journal open", true, 0},
        {"part of a record fits", true, 60},
        {"nothing fits, first save of the process", false, 0},
        {"part of the header fits", false, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalFixture f;
        f.edit([](WorkspaceStore& s) -> QCoro::Task<> { co_await s.upsert(fx::object(1, t(1))); });
        SmallDisk disk(f.path);
        auto clock = std::make_shared<ManualClock>();
        auto store = WorkspaceStore::forFile(f.path);
        store->setClock(clock);
        await(store->hydrate());
        if (c.journalOpen)
            await(store->upsert(fx::object(2, t(2))));
        const QStringList before = files(f.dir);
        disk.fill(c.bytesLeft);
        for (int i = 0; i < 30; ++i)
            await(store->upsert(fx::object(100 + i, t(10 + i))));
        ASSERT_TRUE(store->saveFailure());
        EXPECT_EQ(files(f.dir).join(u' ').toStdString(), before.join(u' ').toStdString()) << "while failing";
        disk.makeRoom();
        clock->advance(WorkspaceStore::kSaveRetryDelay);
        ASSERT_TRUE(waitUntil([&] { return !store->saveFailure(); }));
        EXPECT_EQ(files(f.dir, QStringLiteral("*.journal-*")).size(), 2)
            << files(f.dir).join(u' ').toStdString();
        expectSameState(stored(f.path), store->snapshot(), "after the retry");
        EXPECT_TRUE(files(f.dir, QStringLiteral("*.unreadable-*")).isEmpty());
    }
}

// Saves a snapshot of fifty objects at `path`: what the folds below start from.
WorkspaceSnapshot savedFiftyObjects(const QString& path) {
    WorkspaceSnapshot saved{.cursor = 1};
    for (int i = 0; i < 50; ++i)
        saved.objects.append(fx::object(1000 + i, t(1)));
    EXPECT_TRUE(await(FileWorkspacePersistence(path).save(saved)));
    return saved;
}

// A process stopped within moments of each start never appends long enough to fold, and its
// journals would pile up beside the snapshot. A load that replays journals outweighing the
// snapshot writes what it read as the snapshot in the background, with no edit needed: the next
// load replays nothing of them.
TEST(WorkspaceJournal, ALoadFoldsJournalsThatOutweighTheSnapshot) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    WorkspaceSnapshot expected = savedFiftyObjects(path);
    // Many short-lived processes: one journal each, with one record of an edited object.
    const QString text(40'000, QChar(u'y'));
    for (int n = 1; n <= 40; ++n) {
        const WorkspaceObject edited = fx::object(1000 + n, t(n + 1), text + QString::number(n));
        expected.objects[n] = edited;
        const auto record = WorkspaceJournal::encodeRecord(
            SnapshotDelta{.entities = {EntityRecord{.id = edited.id, .object = edited}}});
        ASSERT_TRUE(record);
        write(SnapshotFiles::journalPath(path, n), WorkspaceJournal::kHeader + *record);
    }
    ASSERT_GT(journalBytes(dir), std::max(QFileInfo(path).size(), SnapshotFiles::kFoldBytes));

    auto files = SnapshotFiles::of(path);
    {
        auto store = WorkspaceStore::forFile(path);
        await(store->hydrate());
        expectSameState(store->snapshot(), expected, "loaded");
        files->waitForBackgroundWork();
    }
    EXPECT_EQ(journalBytes(dir), 0) << "folded without an edit";
    auto decoded = FileWorkspacePersistence::decode(readAll(path));
    ASSERT_TRUE(decoded);
    expectSameState(*decoded, expected, "the snapshot on its own");

    // Journals lighter than the snapshot are left for the next fold.
    {
        auto store = WorkspaceStore::forFile(path);
        await(store->upsert(fx::object(1, t(99))));
        expected = store->snapshot();
    }
    {
        auto store = WorkspaceStore::forFile(path);
        await(store->hydrate());
        files->waitForBackgroundWork();
    }
    EXPECT_GT(journalBytes(dir), 0);
    expectSameState(stored(path), expected, "with the small journal");
}

// What an edit writes does not depend on how much the workspace holds.
TEST(WorkspaceJournal, BytesWrittenPerEditDoNotGrowWithTheWorkspace) {
    const auto bytesForOneEdit = [](int size) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ws.json"));
        WorkspaceSnapshot large{.cursor = size};
        for (int i = 0; i < size; ++i)
            large.objects.append(fx::object(1000 + i, t(1)));
        EXPECT_TRUE(await(FileWorkspacePersistence(path).save(large)));
        auto store = WorkspaceStore::forFile(path);
        await(store->upsert(fx::object(1, t(2)))); // opens the journal
        const qint64 before = journalBytes(dir) + QFileInfo(path).size();
        await(store->upsert(fx::object(1000 + size / 2, t(3), QStringLiteral("edited"))));
        return journalBytes(dir) + QFileInfo(path).size() - before;
    };
    const qint64 small = bytesForOneEdit(100);
    const qint64 large = bytesForOneEdit(2000);
    EXPECT_GT(small, 0);
    EXPECT_LT(small, 700) << "the edited object is written once, not again in its outbox entry";
    EXPECT_EQ(large, small);
}

// Journals that outgrow the snapshot are folded into it in the background.
TEST(WorkspaceJournal, JournalsAreFoldedOnceTheyOutgrowTheSnapshot) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    auto store = WorkspaceStore::forFile(path);
    const QString text(200'000, QChar(u'x'));
    for (int i = 0; i < 8; ++i) // about 1.6 MB of records
        await(store->upsert(fx::object(i, t(i), text)));
    ASSERT_TRUE(waitUntil(
        [&] { return QFile::exists(path) && !QFile::exists(SnapshotFiles::journalPath(path, 1)); }));
    await(store->upsert(fx::object(99, t(99))));
    expectSameState(stored(path), store->snapshot(), "after the fold");
}

// Every start that edits begins a journal. Short runs (a program opened for a moment, again and
// again) must not leave one file per run beside the snapshot: a load that finds many folds them in
// the background, however small they are.
TEST(WorkspaceJournal, ShortRunsDoNotPileUpJournals) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    WorkspaceSnapshot expected = savedFiftyObjects(path);
    for (int run = 1; run <= 3 * SnapshotFiles::kFoldJournals; ++run) {
        auto store = WorkspaceStore::forFile(path);
        await(store->upsert(fx::object(run, t(run))));
        expected = store->snapshot();
        SnapshotFiles::of(path)->waitForBackgroundWork();
    }
    EXPECT_LE(files(dir, QStringLiteral("*.journal-*")).size(), SnapshotFiles::kFoldJournals);
    EXPECT_LT(journalBytes(dir), QFileInfo(path).size());
    expectSameState(stored(path), expected, "after the runs");
}

// Another program on the same folder appends to a journal of its own, which it holds (as a writer
// of this program does) while it appends there. A fold here must never delete it: what that
// program appends later would go to a file nobody reads.
TEST(WorkspaceJournal, AFoldLeavesAJournalAnotherProgramAppendsTo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    const auto recordOf = [](const WorkspaceObject& o) {
        auto record = WorkspaceJournal::encodeRecord(
            SnapshotDelta{.entities = {EntityRecord{.id = o.id, .object = o}}});
        EXPECT_TRUE(record);
        return record ? *record : QByteArray();
    };
    write(SnapshotFiles::journalPath(path, 1), WorkspaceJournal::kHeader + recordOf(fx::object(1, t(1))));
    write(SnapshotFiles::journalPath(path, 2), WorkspaceJournal::kHeader + recordOf(fx::object(2, t(2))));
    // The other program's journal, held open for its appends.
    const QByteArray held = QFile::encodeName(SnapshotFiles::journalPath(path, 3));
    const int fd = ::open(held.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const QByteArray first = WorkspaceJournal::kHeader + recordOf(fx::object(3, t(3)));
    ASSERT_EQ(::write(fd, first.constData(), size_t(first.size())), first.size());

    ASSERT_TRUE(await(FileWorkspacePersistence(path).fold()));
    EXPECT_EQ(files(dir), (QStringList{"ws.json", "ws.json.journal-3"}));
    // A save of the whole state leaves it too.
    ASSERT_TRUE(await(FileWorkspacePersistence(path).save(stored(path))));
    EXPECT_EQ(files(dir), (QStringList{"ws.json", "ws.json.journal-3"}));

    // An edit here goes to a journal of its own.
    {
        auto store = WorkspaceStore::forFile(path);
        await(store->upsert(fx::object(4, t(4))));
    }
    EXPECT_EQ(readAll(SnapshotFiles::journalPath(path, 3)), first);
    const QByteArray later = recordOf(fx::object(3, t(5), QStringLiteral("appended later")));
    ASSERT_EQ(::write(fd, later.constData(), size_t(later.size())), later.size());
    ::close(fd);
    WorkspaceSnapshot expected{.objects = {fx::object(1, t(1)), fx::object(2, t(2)),
                                           fx::object(3, t(5), QStringLiteral("appended later")),
                                           fx::object(4, t(4))}};
    const WorkspaceSnapshot found = stored(path);
    EXPECT_EQ(QSet<WorkspaceObject>(found.objects.begin(), found.objects.end()),
              QSet<WorkspaceObject>(expected.objects.begin(), expected.objects.end()));

    // Once that program let go of it, the next fold takes it in.
    ASSERT_TRUE(await(FileWorkspacePersistence(path).fold()));
    EXPECT_EQ(files(dir), QStringList{"ws.json"});
    const WorkspaceSnapshot folded = stored(path);
    EXPECT_EQ(QSet<WorkspaceObject>(folded.objects.begin(), folded.objects.end()),
              QSet<WorkspaceObject>(expected.objects.begin(), expected.objects.end()));
}

} // namespace
