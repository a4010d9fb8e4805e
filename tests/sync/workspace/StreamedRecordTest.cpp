#include "AsyncTest.h"
#include "WorkspaceFixtures.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/SnapshotFiles.h"
#include "sync/workspace/WorkspaceJournal.h"
#include "sync/workspace/WorkspaceStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

// A large record (an import, a large pull) is written to its journal as it is encoded, its blocks
// past the page cache. These tests hold it to the bytes the whole record would have had, and to
// the journal's promise: a write cut short anywhere is a torn tail, a failure leaves the journal as
// it was.
namespace {

using fx::t;

using fx::readAll;
using fx::write;

// `objects` objects whose texts take about `textBytes` each (escapes and non-ASCII among them),
// with a link, a tombstone and every kind of outbox record.
SnapshotDelta delta(int objects, int textBytes) {
    const auto fill = [textBytes](const QString& words) {
        QString text;
        while (text.size() < textBytes)
            text += words;
        return text;
    };
    const QString escaped = fill(QStringLiteral("quote \" \\ \n \u0939\u093f "));
    const QString plain = fill(QStringLiteral("plain words "));
    SnapshotDelta d;
    for (int i = 0; i < objects; ++i) {
        WorkspaceObject o =
            fx::object(10 + i, t(i, i % 1000), QString::number(i) + (i % 7 == 0 ? escaped : plain));
        if (i % 5 == 0)
            o.anchors = {WorkspaceAnchor{.documentId = fx::id(7),
                                         .pageIndex = i,
                                         .quads = {WorkspaceAnchor::quad(QRectF(0.1, 0.2, 0.3 + i, 0.4))}}};
        d.entities.append(EntityRecord{.id = o.id, .object = o});
        // Mostly the upsert of the value the record gives (written as a reference), some not.
        d.outbox.append(OutboxRecord{.entityId = o.id,
                                     .change = i % 3 == 0 ? Change::upsertOf(fx::object(10 + i, t(-i)))
                                                          : Change::upsertOf(o)});
    }
    const WorkspaceLink link = fx::link(2, t(2, 1));
    d.entities.append(EntityRecord{.id = link.id, .link = link, .tombstone = t(1)});
    d.entities.append(EntityRecord{.id = fx::id(3), .tombstone = t(3)});
    d.outbox.append(OutboxRecord{.entityId = fx::id(3),
                                 .change = Change::deletion(SyncEntityType::object, fx::id(3), t(3))});
    d.outbox.append(OutboxRecord{.entityId = fx::id(4)});
    d.cursor = 77;
    return d;
}

QByteArray lineOf(const SnapshotDelta& d) {
    auto line = WorkspaceJournal::encodeRecord(d);
    EXPECT_TRUE(line);
    return line ? *line : QByteArray();
}

// The files of one workspace whose every record is streamed, and the journal they append to.
struct StreamedFiles {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("ws.json"));
    std::shared_ptr<SnapshotFiles> files = SnapshotFiles::of(path);
    QString journal = SnapshotFiles::journalPath(path, 1);

    StreamedFiles() { files->setStreamedRecordBytes(0); }
    // Starts the journal with `prior` (any bytes): the next record goes after them.
    void startWith(const QByteArray& prior) {
        ASSERT_TRUE(files->append(delta(1, 10)));
        write(journal, prior);
    }
};

TEST(StreamedRecord, WritesTheBytesOfTheWholeRecordWhereverTheJournalEnds) {
    struct Case {
        const char* name;
        qsizetype prior; // bytes before the record; -1: a new journal
        SnapshotDelta delta;
    };
    const SnapshotDelta large = delta(2'600, 4'000); // ~12 MB: several rounds of slices
    const SnapshotDelta medium = delta(60, 2'000);   // ~130 KB: one round
    const Case cases[] = {
        {"a new journal, a small record", -1, delta(1, 10)},
        {"a new journal, a large record", -1, large},
        {"after 1000 bytes, a large record", 1000, large},
        {"after 4092 bytes, a record of one round", 4092, medium},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamedFiles f;
        QByteArray expected = WorkspaceJournal::kHeader;
        if (c.prior >= 0) {
            expected = QByteArray(c.prior, 'p');
            f.startWith(expected);
        }
        const auto appended = f.files->append(c.delta);
        ASSERT_TRUE(appended) << appended.error().description.toStdString();
        expected += lineOf(c.delta);
        const QByteArray journal = readAll(f.journal);
        ASSERT_EQ(journal.size(), expected.size());
        EXPECT_TRUE(journal == expected);
    }
}

// A kill may stop the append after any write, or inside one: until the checksum is in place the
// line is a torn tail that hides nothing before it; only the last two writes make it a record.
TEST(StreamedRecord, ACutAnywhereIsATornTailUntilTheChecksumIsInPlace) {
    StreamedFiles f;
    ASSERT_TRUE(f.files->append(delta(2, 10)));
    const QByteArray prior = readAll(f.journal);
    QList<QByteArray> afterEachWrite;
    f.files->setFileWrite([&](int fd, const char* data, qint64 size) -> qint64 {
        const qint64 wrote = ::write(fd, data, size_t(size));
        afterEachWrite.append(readAll(f.journal));
        return wrote;
    });
    const SnapshotDelta record = delta(1'200, 4'000); // ~5.5 MB
    ASSERT_TRUE(f.files->append(record));
    ASSERT_GE(afterEachWrite.size(), 4);
    const auto recordsIn = [](const QByteArray& bytes, WorkspaceJournal::Reading::End end) {
        const auto reading = WorkspaceJournal::read(bytes);
        EXPECT_EQ(reading.end, end);
        return reading.records.size();
    };
    for (qsizetype i = 0; i + 2 < afterEachWrite.size(); ++i)
        EXPECT_EQ(recordsIn(afterEachWrite[i], WorkspaceJournal::Reading::End::TornTail), 1) << "write " << i;
    const QByteArray line = lineOf(record);
    EXPECT_TRUE(afterEachWrite.last() == prior + line);
    EXPECT_TRUE(afterEachWrite[afterEachWrite.size() - 2] == prior + line.chopped(1));
    EXPECT_EQ(recordsIn(afterEachWrite[afterEachWrite.size() - 2], WorkspaceJournal::Reading::End::Clean), 2);
    EXPECT_EQ(recordsIn(afterEachWrite.last(), WorkspaceJournal::Reading::End::Clean), 2);
    // Inside a write: every cut of the line before its checksum (each of the first bytes, then
    // one in every 64 KB or so: each cut copies the journal).
    const QByteArray pending = afterEachWrite[afterEachWrite.size() - 3];
    ASSERT_EQ(pending.size(), prior.size() + line.size() - 1);
    for (qsizetype cut = prior.size() + 1; cut <= pending.size(); cut += cut < prior.size() + 64 ? 1 : 65'537)
        ASSERT_EQ(recordsIn(pending.first(cut), WorkspaceJournal::Reading::End::TornTail), 1)
            << "cut " << cut;
}

// A disk that fills part-way through the record, or a value JSON cannot hold found once part of it
// is written: the append fails with the reason and the journal holds what it held; the next try
// writes the record whole.
TEST(StreamedRecord, AFailedAppendLeavesTheJournalAsItWas) {
    const SnapshotDelta record = delta(1'200, 4'000);
    const qsizetype lineSize = lineOf(record).size();
    SnapshotDelta notFinite = record;
    notFinite.entities[1'100].object->canvas = CanvasRect{0, std::nan(""), 1, 1};
    struct Case {
        const char* name;
        qint64 fits; // bytes the disk takes before it is full
        bool finite = true;
        const char* reason = "No space left on device";
    };
    const Case cases[] = {
        {"nothing fits", 0},
        {"the disk fills inside the placeholder", 4},
        {"in the first slice", 3'000},
        {"several slices in", qint64(4.5 * 1024 * 1024)},
        {"the checksum does not fit", lineSize - 1},
        {"the line feed does not fit", lineSize - 1 + 9},
        {"a number JSON cannot hold", std::numeric_limits<qint64>::max(), false,
         "cannot encode a non-finite number or an invalid date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamedFiles f;
        ASSERT_TRUE(f.files->append(delta(2, 10)));
        const QByteArray prior = readAll(f.journal);
        auto fits = std::make_shared<qint64>(c.fits);
        f.files->setFileWrite([fits](int fd, const char* data, qint64 size) -> qint64 {
            const qint64 take = std::min(size, *fits);
            if (take == 0) {
                errno = ENOSPC;
                return -1;
            }
            const qint64 wrote = ::write(fd, data, size_t(take));
            if (wrote > 0)
                *fits -= wrote;
            return wrote;
        });
        const auto failed = f.files->append(c.finite ? record : notFinite);
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().description.contains(QLatin1String(c.reason)))
            << failed.error().description.toStdString();
        EXPECT_TRUE(readAll(f.journal) == prior);

        *fits = std::numeric_limits<qint64>::max();
        ASSERT_TRUE(f.files->append(record));
        EXPECT_TRUE(readAll(f.journal) == prior + lineOf(record));
    }
}

// Through a store: every save streamed, edits, a pull and a reload give the store's state.
TEST(StreamedRecord, AStoreWhoseRecordsAreStreamedLoadsAsItWas) {
    StreamedFiles f;
    WorkspaceSnapshot held;
    {
        auto store = WorkspaceStore::forFile(f.path);
        await(store->hydrate());
        await(store->upsert(fx::object(1, t(1))));
        await(store->upsert(fx::link(2, t(2))));
        await(store->deleteObject(fx::id(3), t(3)));
        store->applyRemote(Change::upsertOf(fx::object(4, t(4), QStringLiteral("pulled"))));
        store->setCursor(40);
        await(store->persist());
        held = store->snapshot();
    }
    auto loaded = await(FileWorkspacePersistence(f.path).load());
    ASSERT_TRUE(loaded && loaded->has_value());
    EXPECT_EQ(QSet<WorkspaceObject>((*loaded)->objects.begin(), (*loaded)->objects.end()),
              QSet<WorkspaceObject>(held.objects.begin(), held.objects.end()));
    EXPECT_EQ((*loaded)->links, held.links);
    EXPECT_EQ((*loaded)->tombstones, held.tombstones);
    EXPECT_EQ((*loaded)->outbox, held.outbox);
    EXPECT_EQ((*loaded)->cursor, 40);
}

} // namespace
