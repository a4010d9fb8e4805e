#include "AsyncTest.h"
#include "WorkspaceFixtures.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/SnapshotCheck.h"
#include "sync/workspace/SnapshotFiles.h"
#include "sync/workspace/WorkspaceJson.h"
#include "sync/workspace/WorkspaceStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace {

using fx::t;

using fx::readAll;
using fx::write;

QStringList asideFiles(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files, QDir::Name);
}

WorkspaceSnapshot sample() {
    WorkspaceObject brief = fx::object(1, t(1, 5));
    brief.kind = WorkspaceObjectKind::brief;
    brief.canvas.reset();
    brief.richText = QByteArray("{\\rtf1 x}");
    return WorkspaceSnapshot{
        .objects = {brief},
        .links = {fx::link(2, t(2))},
        .tombstones = {{fx::id(3), t(3, 500)}},
        .outbox = {Change::upsertOf(brief), Change::deletion(SyncEntityType::object, fx::id(3), t(3, 500))},
        .cursor = 12};
}

TEST(SnapshotFile, WritesTheDocumentedForm) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    FileWorkspacePersistence file(path);
    ASSERT_TRUE(await(file.save(sample())));
    const QByteArray bytes = readAll(path);
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.startsWith("{\"objects\":[")) << bytes.toStdString();
    EXPECT_LT(bytes.indexOf("\"links\":"), bytes.indexOf("\"tombstones\":"));
    EXPECT_LT(bytes.indexOf("\"tombstones\":"), bytes.indexOf("\"outbox\":"));
    // The check ends the file: the CRC-32 of every byte before its member.
    const qsizetype check = bytes.indexOf(",\"cursor\":12,\"check\":\"") + 12;
    EXPECT_EQ(bytes.size() - check, 20) << bytes.toStdString();
    EXPECT_EQ(bytes.sliced(check + 10, 8),
              QByteArray::number(
                  quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(check))), 16)
                  .rightJustified(8, '0'));

    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(json.keys(), (QStringList{"check", "cursor", "links", "objects", "outbox", "tombstones"}));
    const QJsonObject brief = json.value(u"objects").toArray().at(0).toObject();
    // Seconds since 2001-01-01T00:00:00Z, with the fraction.
    const double expected = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).msecsTo(t(1, 5)) / 1000.0;
    EXPECT_EQ(brief.value(u"updatedAt").toDouble(), expected);
    EXPECT_EQ(brief.value(u"richText").toString(), QStringLiteral("e1xydGYxIHh9"));
    EXPECT_FALSE(brief.contains(u"canvas"));
    EXPECT_EQ(json.value(u"tombstones").toObject().keys(),
              QStringList{QStringLiteral("00000000-0000-4000-8000-000000000003")});
    EXPECT_EQ(json.value(u"outbox").toArray().at(1).toObject().value(u"op").toString(),
              QStringLiteral("delete"));
}

TEST(SnapshotFile, RoundTripsEveryMillisecond) {
    QTemporaryDir dir;
    FileWorkspacePersistence file(dir.filePath(QStringLiteral("ws.json")));
    WorkspaceSnapshot snapshot = sample();
    for (int i = 0; i < 50; ++i)
        snapshot.objects.append(fx::object(100 + i, t(1000 + i * 37, i * 19 % 1000)));
    snapshot.tombstones.insert(fx::id(4), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    snapshot.cursor = -3;
    ASSERT_TRUE(await(file.save(snapshot)));
    auto loaded = await(file.load());
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ(**loaded, snapshot);

    FileWorkspacePersistence empty(dir.filePath(QStringLiteral("empty.json")));
    ASSERT_TRUE(await(empty.save({})));
    EXPECT_EQ(
        readAll(empty.path()),
        QByteArray(R"({"objects":[],"links":[],"tombstones":{},"outbox":[],"cursor":0,"check":"52c88ca6"})"));
    EXPECT_EQ(**await(empty.load()), WorkspaceSnapshot{});
}

// Objects carry a check that holds, so that what is tested is their decoding; the other texts end
// neither as a checked file nor as an older one.
TEST(SnapshotFile, AFileThatDoesNotDecodeIsKeptAside) {
    const QJsonObject good = QJsonDocument::fromJson(*FileWorkspacePersistence::encode(sample())).object();
    const auto checked = [](const QJsonObject& o) {
        const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
        return json.chopped(1) + SnapshotCheck::ending(json);
    };
    const auto without = [&](const char* key) {
        QJsonObject o = good;
        o.remove(QLatin1String(key));
        return checked(o);
    };
    const auto with = [&](const char* key, QJsonValue v) {
        QJsonObject o = good;
        o.insert(QLatin1String(key), v);
        return checked(o);
    };
    struct Case {
        const char* name;
        QByteArray content;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"extra member", with("version", 2), true},
        {"not JSON", "{\"objects\": [", false},
        {"empty file", "", false},
        {"an array", "[]", false},
        {"no objects", without("objects"), false},
        {"no links", without("links"), false},
        {"no tombstones", without("tombstones"), false},
        {"no outbox", without("outbox"), false},
        {"no cursor", without("cursor"), false},
        {"cursor as text", with("cursor", QStringLiteral("12")), false},
        {"tombstones as array", with("tombstones", QJsonArray{}), false},
        {"tombstone key not a UUID", with("tombstones", QJsonObject{{"x", 1.0}}), false},
        {"outbox entry with a bad op",
         with("outbox", QJsonArray{QJsonObject{{"entityType", "object"},
                                               {"entityId", uuidText(fx::id(1))},
                                               {"op", "remove"},
                                               {"at", 1.0}}}),
         false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ws.json"));
        write(path, c.content);
        FileWorkspacePersistence file(
            path, std::make_shared<ManualClock>(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC)));
        auto loaded = await(file.load());
        EXPECT_EQ(loaded.hasValue() && loaded->has_value(), c.loads) << c.name;
        EXPECT_EQ(bool(file.damageFound()), !c.loads) << c.name;
        if (c.loads) {
            EXPECT_TRUE(loaded->has_value()) << c.name;
            EXPECT_TRUE(asideFiles(dir).isEmpty()) << c.name;
            continue;
        }
        EXPECT_FALSE(QFile::exists(path)) << c.name;
        EXPECT_EQ(asideFiles(dir), QStringList{QStringLiteral("ws.json.unreadable-20260203T040506")})
            << c.name;
        EXPECT_EQ(readAll(dir.filePath(QStringLiteral("ws.json.unreadable-20260203T040506"))), c.content)
            << c.name;
    }
}

TEST(SnapshotFile, MissingFileIsNothingStoredAndAsideNamesNeverCollide) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC));
    FileWorkspacePersistence file(path, clock);
    auto nothing = await(file.load());
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->has_value());
    EXPECT_TRUE(asideFiles(dir).isEmpty());

    for (const char* content : {"first", "second"}) {
        write(path, content);
        const auto loaded = await(file.load());
        EXPECT_FALSE(loaded && loaded->has_value());
        EXPECT_TRUE(file.damageFound());
    }
    EXPECT_EQ(asideFiles(dir),
              (QStringList{"ws.json.unreadable-20260203T040506", "ws.json.unreadable-20260203T040506-2"}));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("ws.json.unreadable-20260203T040506"))),
              QByteArray("first"));
}

// Something that exists but cannot be read is nothing stored, and is moved out of the way too.
TEST(SnapshotFile, AnUnreadableFileIsNothingStoredAndKeptAside) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ws.json")));
    FileWorkspacePersistence file(
        path, std::make_shared<ManualClock>(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC)));
    auto loaded = await(file.load());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->has_value());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("ws.json.unreadable-20260203T040506"))).isDir());
    EXPECT_TRUE(await(file.save(sample())));
}

TEST(SnapshotFile, ANonFiniteNumberFailsTheSaveAndKeepsTheFile) {
    QTemporaryDir dir;
    FileWorkspacePersistence file(dir.filePath(QStringLiteral("ws.json")));
    ASSERT_TRUE(await(file.save(sample())));
    const QByteArray before = readAll(file.path());
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        WorkspaceSnapshot snapshot = sample();
        snapshot.objects[0].canvas = CanvasRect{0, bad, 1, 1};
        auto saved = await(file.save(snapshot));
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().description.contains(u"objects[0].canvas.y"))
            << saved.error().description.toStdString();
        EXPECT_EQ(readAll(file.path()), before);
    }
}

TEST(SnapshotFile, AnUnwritableFolderFailsTheSave) {
    FileWorkspacePersistence file(QStringLiteral("/proc/no-such-folder/ws.json"));
    EXPECT_FALSE(await(file.save(sample())));
}

// A damaged snapshot: the store opens empty and says so, naming where the snapshot and its
// journals are kept; nothing written later touches them, and the next start finds no damage.
TEST(SnapshotFile, StoreOverADamagedFileStartsEmptyKeepsTheFilesAndSaysSo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavrin-ws-local-X.json"));
    {
        auto store = WorkspaceStore::forFile(path);
        await(store->upsert(fx::object(1, t(1))));
    }
    ASSERT_TRUE(await(FileWorkspacePersistence(path).fold()));
    {
        auto store = WorkspaceStore::forFile(path);
        await(store->upsert(fx::object(2, t(2))));
    }
    // One flipped bit that leaves the snapshot undecodable.
    QByteArray snapshot = readAll(path);
    snapshot[0] = char(snapshot[0] ^ 0x01);
    write(path, snapshot);
    const QByteArray journal = readAll(path + QStringLiteral(".journal-1"));
    ASSERT_FALSE(journal.isEmpty());

    auto store = WorkspaceStore::forFile(path);
    QObject listener;
    int told = 0;
    store->addDamageListener(&listener, [&] { ++told; });
    await(store->hydrate());
    EXPECT_TRUE(store->allObjects().isEmpty());
    ASSERT_TRUE(store->damage());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(store->damage()->kind, WorkspaceDamage::Kind::Snapshot);
    const QStringList aside = asideFiles(dir);
    ASSERT_EQ(aside.size(), 2);
    QStringList keptAt = store->damage()->keptAt;
    std::sort(keptAt.begin(), keptAt.end());
    EXPECT_EQ(keptAt, (QStringList{dir.filePath(aside[0]), dir.filePath(aside[1])}));
    await(store->upsert(fx::object(3, t(3))));
    // "….json.journal-1.unreadable-…" sorts before "….json.unreadable-…".
    EXPECT_EQ(readAll(dir.filePath(aside[0])), journal);
    EXPECT_EQ(readAll(dir.filePath(aside[1])), snapshot);
    store->dismissDamage();
    EXPECT_FALSE(store->damage());
    EXPECT_EQ(told, 2);
    store.reset();

    auto again = WorkspaceStore::forFile(path);
    await(again->hydrate());
    EXPECT_FALSE(again->damage());
    EXPECT_EQ(again->allObjects(), QList<WorkspaceObject>{fx::object(3, t(3))});
    EXPECT_EQ(asideFiles(dir), aside);
}

// The first edit goes to a journal beside the snapshot's name; the snapshot comes with the first fold.
TEST(SnapshotFile, ProjectWithoutAFileOpensEmptyAndItsFirstEditIsStored) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavrin-ws-local-Y.json"));
    auto store = WorkspaceStore::forFile(path);
    await(store->hydrate());
    EXPECT_TRUE(store->allObjects().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    await(store->upsert(fx::object(1, t(1))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("tavrin-ws-local-Y.json.journal-1")});
    auto reread = await(FileWorkspacePersistence(path).load());
    ASSERT_TRUE(reread && reread->has_value());
    EXPECT_EQ((*reread)->objects, QList<WorkspaceObject>{fx::object(1, t(1))});
}

// The load's maps are the store's alone once it is in: shared with what the load left behind (a
// future's result, kept until its watcher is deleted later), the first edit would copy them all.
TEST(SnapshotFile, ALoadedStoreSharesItsMapsWithNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    ASSERT_TRUE(await(FileWorkspacePersistence(path).save(
        {.objects = {fx::object(1, t(1)), fx::object(2, t(2))}, .links = {fx::link(3, t(3))}})));
    auto store = WorkspaceStore::forFile(path);
    await(store->hydrate());
    ASSERT_EQ(store->allObjects().size(), 2);
    EXPECT_TRUE(store->state().objects.isDetached());
    EXPECT_TRUE(store->state().links.isDetached());
}

} // namespace

namespace {

// Loads the files of `path` as a new process would, without an event loop: a damaged snapshot is
// renamed aside with a name of the clock's second.
SnapshotFiles::Loading loadNow(const QString& path) {
    return SnapshotFiles::of(path)->load(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC),
                                         SnapshotFiles::Form::Listed);
}

} // namespace

// Each single bit flipped anywhere in the file: the load either reports the snapshot damaged (and
// keeps the file aside) or gives exactly what was saved, never other values.
TEST(SnapshotFile, EveryFlippedBitIsReportedOrLoadsWhatWasSaved) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    const WorkspaceSnapshot saved = sample();
    ASSERT_TRUE(await(FileWorkspacePersistence(path).save(saved)));
    const QByteArray bytes = readAll(path);
    ASSERT_GT(bytes.size(), 500);
    int reported = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray flipped = bytes;
            flipped[at] = char(flipped[at] ^ (1 << bit));
            write(path, flipped);
            const auto loading = loadNow(path);
            if (loading.damage) {
                EXPECT_EQ(loading.damage->kind, WorkspaceDamage::Kind::Snapshot);
                EXPECT_EQ(readAll(asideFiles(dir).isEmpty() ? QString() : dir.filePath(asideFiles(dir)[0])),
                          flipped);
                for (const QString& aside : asideFiles(dir))
                    QFile::remove(dir.filePath(aside));
                ++reported;
                continue;
            }
            ASSERT_TRUE(loading.found.hasValue() && *loading.found)
                << "byte " << at << " bit " << bit << ": " << flipped.toStdString();
            ASSERT_TRUE(loading.snapshot == saved)
                << "byte " << at << " bit " << bit << ": " << flipped.toStdString();
        }
    }
    // Most flips change a value; the few that do not touch only the check's own name.
    EXPECT_GT(reported, bytes.size() * 8 * 9 / 10);
}

// Files written before there was a check load as they are; one whose check does not hold for its
// bytes is reported, even when those bytes decode.
TEST(SnapshotFile, AFileWithoutACheckLoadsAndOneWhoseCheckFailsIsReported) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    const WorkspaceSnapshot saved = sample();
    const QByteArray unchecked = *FileWorkspacePersistence::encode(saved);
    write(path, unchecked);
    auto old = loadNow(path);
    EXPECT_FALSE(old.damage);
    EXPECT_TRUE(old.snapshot == saved);

    ASSERT_TRUE(await(FileWorkspacePersistence(path).save(saved)));
    QByteArray edited = readAll(path);
    // Another cursor, still a valid file: only the check tells.
    edited.replace(",\"cursor\":12,", ",\"cursor\":13,");
    write(path, edited);
    auto damaged = loadNow(path);
    ASSERT_TRUE(damaged.damage);
    EXPECT_EQ(damaged.damage->kind, WorkspaceDamage::Kind::Snapshot);
    EXPECT_TRUE(damaged.found.hasValue() && !*damaged.found) << "the state before it: nothing";
    EXPECT_EQ(asideFiles(dir), QStringList{QStringLiteral("ws.json.unreadable-20260203T040506")});
}

// Damage to the check member itself is reported, never taken for a file written before there was a
// check: such a file would load unchecked, whatever else in it changed too.
TEST(SnapshotFile, ADamagedCheckIsReportedNotTakenForAnOlderFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    const WorkspaceSnapshot saved = sample();
    ASSERT_TRUE(await(FileWorkspacePersistence(path).save(saved)));
    const QByteArray written = readAll(path);
    const qsizetype member = written.lastIndexOf(",\"check\":\"");
    ASSERT_EQ(written.size() - member, 20);
    const QByteArray digits = written.sliced(member + 10, 8);
    // The body as another cursor would have it: it decodes, to other values.
    const QByteArray body = written.first(member).replace(",\"cursor\":12", ",\"cursor\":13");
    const auto reportedAndKeptAside = [&](const QByteArray& file) {
        write(path, file);
        const auto loading = loadNow(path);
        const QStringList aside = asideFiles(dir);
        for (const QString& name : aside)
            QFile::remove(dir.filePath(name));
        return loading.damage && loading.damage->kind == WorkspaceDamage::Kind::Snapshot &&
               loading.found.hasValue() && !*loading.found && aside.size() == 1;
    };

    struct Case {
        const char* name;
        QByteArray ending;
    };
    const Case damaged[] = {
        {"the name misspelt", ",\"chack\":\"" + digits + "\"}"},
        {"the name's closing quote lost", ",\"check:\"" + digits + "\"}"},
        {"upper-case digits", ",\"check\":\"" + digits.toUpper() + "\"}"},
        {"a digit that is not hex", ",\"check\":\"" + digits.first(7) + "g\"}"},
        {"seven digits", ",\"check\":\"" + digits.first(7) + "\"}"},
        {"nine digits", ",\"check\":\"" + digits + "0\"}"},
        {"no digits", ",\"check\":\"\"}"},
        {"a number", ",\"check\":" + QByteArray::number(digits.toUInt(nullptr, 16)) + "}"},
        {"spaces", ", \"check\" : \"" + digits + "\" }"},
        {"a line after it", ",\"check\":\"" + digits + "\"}\n"},
        {"its closing quote lost", ",\"check\":\"" + digits + "}"},
        {"a member after it", ",\"check\":\"" + digits + "\",\"x\":1}"},
        {"the closing brace lost", ",\"check\":\"" + digits + "\""},
        {"the comma before it lost", "\"check\":\"" + digits + "\"}"},
    };
    for (const Case& c : damaged)
        EXPECT_TRUE(reportedAndKeptAside(body + c.ending)) << c.name;
    // A check as the first member and the cursor last: an older file's ending, but not an older file.
    EXPECT_TRUE(reportedAndKeptAside("{\"check\":\"" + digits + "\"," + body.sliced(1) + "}"));

    // What older versions wrote loads unchecked, and a check that holds for the bytes loads them.
    WorkspaceSnapshot moved = saved;
    moved.cursor = 13;
    for (const QByteArray& file : {body + "}", body + SnapshotCheck::ending(body + "}")}) {
        write(path, file);
        const auto loading = loadNow(path);
        EXPECT_FALSE(loading.damage) << file.right(30).toStdString();
        EXPECT_TRUE(loading.snapshot == moved) << file.right(30).toStdString();
    }

    // Every bit of the file's end flipped, the cursor's digits included: alone, the load is what was
    // saved or a report; with another value changed in the body (an object's id, …0001 → …0009), it
    // is always a report.
    const QByteArray id = "000000000001\"";
    const qsizetype idAt = written.indexOf(id);
    ASSERT_GT(idAt, 0);
    ASSERT_LT(idAt, member - 24);
    QByteArray otherId = written;
    otherId[idAt + 11] = '9';
    const QByteArray* const bases[] = {&written, &otherId};
    for (qsizetype at = member - 4; at < written.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            for (const QByteArray* base : bases) {
                QByteArray flipped = *base;
                flipped[at] = char(flipped[at] ^ (1 << bit));
                write(path, flipped);
                const auto loading = loadNow(path);
                for (const QString& name : asideFiles(dir))
                    QFile::remove(dir.filePath(name));
                if (loading.damage)
                    continue;
                EXPECT_TRUE(base == &written && loading.snapshot == saved)
                    << "byte " << at << " bit " << bit << ": " << flipped.right(30).toStdString();
            }
        }
    }
}

// A snapshot that another program (a file-sync or backup tool) shortens and writes again while it
// is read gives a load of either its state or a damage report: never a crash.
TEST(SnapshotFile, ASnapshotShortenedWhileItIsReadIsNeverACrash) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    WorkspaceSnapshot saved;
    for (int i = 0; i < 6'000; ++i)
        saved.objects.append(fx::object(100 + i, t(i), QString(400, QChar(u'a' + i % 26))));
    ASSERT_TRUE(await(FileWorkspacePersistence(path).save(saved)));
    const QByteArray bytes = readAll(path);
    ASSERT_GT(bytes.size(), 2 << 20);
    std::atomic<bool> stop = false;
    std::atomic<int> shortened = 0;
    std::thread other([&] {
        const QByteArray name = QFile::encodeName(path);
        while (!stop) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                continue;
            if (::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) != bytes.size())
                ADD_FAILURE() << "could not write the snapshot back";
            (void)::ftruncate(fd, bytes.size() / 3);
            ++shortened;
            ::close(fd);
        }
    });
    int loaded = 0;
    for (int i = 0; i < 30 || shortened < 30; ++i) {
        const auto loading = loadNow(path);
        if (loading.damage)
            continue;
        if (loading.found.hasValue() && *loading.found) {
            EXPECT_EQ(loading.snapshot.objects.size(), saved.objects.size());
            ++loaded;
        }
    }
    stop = true;
    other.join();
    SUCCEED() << loaded << " whole loads";
}
