#include "sync/workspace/MergeRecord.h"

#include "AsyncTest.h"
#include "sync/workspace/SnapshotCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <vector>

namespace {

const QUuid kObject = QUuid::fromString(QStringLiteral("6c1ba4a6-1f5e-4f55-9d1e-1e0a2f6b7a11"));

std::optional<MergeRecord::Text> serverText(const QString& path, quint64 device, const QString& workspace) {
    MergeRecord record(path, device, workspace);
    await(record.load());
    EXPECT_FALSE(record.takeDamage());
    const MergeRecord::Entity* entity = record.find(kObject);
    return entity ? entity->server : std::nullopt;
}

// A record is this device's and this workspace's: read back by them, and counted as missing (not as
// damage) by another device or workspace, as when a file-sync service copied it between computers.
TEST(MergeRecord, IsReadBackOnlyByItsDeviceAndWorkspace) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("w.json.merge"));
    const MergeRecord::Text text{"{\\rtf1 one}", "t1"};
    {
        MergeRecord record(path, 7, QStringLiteral("ws-a"));
        await(record.load());
        record.setServer(kObject, text);
        await(record.save());
    }
    const struct {
        const char* name;
        quint64 device;
        const char* workspace;
        bool read;
    } cases[] = {
        {"its own", 7, "ws-a", true},
        {"another device's", 8, "ws-a", false},
        {"another workspace's", 7, "ws-b", false},
    };
    for (const auto& c : cases) {
        const auto read = serverText(path, c.device, QString::fromLatin1(c.workspace));
        EXPECT_EQ(read, c.read ? std::optional(text) : std::nullopt) << c.name;
    }
    EXPECT_TRUE(QFile::exists(path)) << "another's reading leaves it in place";
}

// A record's generation is read back with it; one lost (deleted, another device's) is another record with
// another generation. An earlier build's file, without one, takes one and keeps it from its next save.
TEST(MergeRecord, KeepsItsGenerationUntilItIsLost) {
    enum class Then { readBack, deleted, anotherDevice, earlierBuild };
    const struct {
        const char* name;
        Then then;
        bool same;
    } cases[] = {
        {"read back", Then::readBack, true},
        {"deleted", Then::deleted, false},
        {"another device's", Then::anotherDevice, false},
        {"an earlier build's", Then::earlierBuild, true},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("w.json.merge"));
        quint64 first = 0;
        {
            MergeRecord record(path, 7, QStringLiteral("ws"));
            await(record.load());
            record.setServer(kObject, {"C", "t1"});
            await(record.save());
            first = record.generation();
        }
        if (c.then == Then::deleted)
            QFile::remove(path);
        if (c.then == Then::earlierBuild) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(MergeRecord::encode(7, QStringLiteral("ws"), {{kObject, {.server = {{"C", "t1"}}}}}));
            file.close();
            MergeRecord record(path, 7, QStringLiteral("ws"));
            await(record.load());
            first = record.generation();
            await(record.save());
        }
        MergeRecord record(path, c.then == Then::anotherDevice ? 8 : 7, QStringLiteral("ws"));
        await(record.load());
        EXPECT_NE(record.generation(), 0u) << c.name;
        EXPECT_EQ(record.generation() == first, c.same) << c.name;
    }
    const QByteArray json = R"({"device":"7","workspace":"ws","generation":"none","objects":{}})";
    EXPECT_FALSE(MergeRecord::decode(json.chopped(1) + SnapshotCheck::ending(json))) << "not a generation";
}

// The server's earlier texts and versions (kept where texts arrive without their facts) come back after
// a restart, the newest kMostEarlier of them.
TEST(MergeRecord, KeepsTheServersEarlierTextsWithTheirVersions) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("w.json.merge"));
    QList<MergeRecord::Logged> earlier;
    for (int i = 1; i <= MergeRecord::kMostEarlier + 2; ++i)
        earlier.append({{"line " + QByteArray::number(i), "t" + QByteArray::number(i)}, i});
    {
        MergeRecord record(path, 7, QStringLiteral("ws"));
        await(record.load());
        record.setServer(kObject, {"last", "t9"}, 9, earlier);
        await(record.save());
    }
    MergeRecord record(path, 7, QStringLiteral("ws"));
    await(record.load());
    const MergeRecord::Entity* entity = record.find(kObject);
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->server, std::optional(MergeRecord::Text{"last", "t9"}));
    EXPECT_EQ(entity->serverVersion, 9);
    EXPECT_EQ(entity->earlier, earlier.mid(2));
}

// A text held here, kept as the server's where the record knows none of its texts (it was lost), is read
// back after a restart with nothing else known; where the record knows one, or no version is known (the
// record could not be read back with one), nothing changes.
TEST(MergeRecord, KeepsATextHeldHereOnlyWhereItKnowsNoneOfTheServers) {
    const MergeRecord::Text held{"held", "t1"};
    const struct {
        const char* name;
        std::optional<MergeRecord::Text> known; // the server's, before
        qint64 version;
        QList<MergeRecord::Logged> expected;
    } cases[] = {
        {"none known", std::nullopt, 4, {{held, 4, true}}},
        {"the server's known", MergeRecord::Text{"server", "t2"}, 4, {}},
        {"no version", std::nullopt, 0, {}},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("w.json.merge"));
        {
            MergeRecord record(path, 7, QStringLiteral("ws"));
            await(record.load());
            if (c.known)
                record.setServer(kObject, *c.known, 3);
            record.keepHeld(kObject, held, c.version);
            await(record.save());
        }
        MergeRecord record(path, 7, QStringLiteral("ws"));
        await(record.load());
        EXPECT_FALSE(record.takeDamage()) << c.name;
        const MergeRecord::Entity* entity = record.find(kObject);
        EXPECT_EQ(entity ? entity->earlier : QList<MergeRecord::Logged>(), c.expected) << c.name;
        EXPECT_EQ(entity ? entity->server : std::nullopt, c.known) << c.name;
    }
}

// A load asked while the file is read (the merge opening the workspace reads it while a push records
// what it sends) returns once it was read: what its caller records then adds to what the file holds of
// the object, rather than taking its place.
TEST(MergeRecord, ALoadAskedWhileTheFileIsReadWaitsForIt) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("w.json.merge"));
    const MergeRecord::Text server{"server", "t1"}, sent{"sent", "t2"};
    {
        MergeRecord record(path, 7, QStringLiteral("ws"));
        await(record.load());
        record.setServer(kObject, server, 3);
        await(record.save());
    }
    MergeRecord record(path, 7, QStringLiteral("ws"));
    QCoro::Task<> reading = record.load();
    const auto pushing = [&]() -> QCoro::Task<> {
        co_await record.load();
        record.addSent(kObject, sent);
    };
    QCoro::Task<> sending = pushing();
    await(std::move(reading));
    await(std::move(sending));
    const MergeRecord::Entity* entity = record.find(kObject);
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->server, std::optional(server));
    EXPECT_EQ(entity->sent, QList<MergeRecord::Logged>{{sent}});
}

// Saves asked while one is written end with the newest record in the file, whatever order the pool
// finishes them in.
TEST(MergeRecord, SavesOneAfterAnotherLeaveTheNewest) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("w.json.merge"));
    MergeRecord record(path, 7, QStringLiteral("ws"));
    await(record.load());
    std::vector<QCoro::Task<>> saves;
    for (int i = 0; i < 20; ++i) {
        // Large enough that each write takes a while.
        record.setServer(kObject, {QByteArray(1 << 20, char('a' + i % 26)), QByteArray::number(i)});
        saves.push_back(record.save());
    }
    for (auto& save : saves)
        await(std::move(save));
    const auto read = serverText(path, 7, QStringLiteral("ws"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->table, QByteArray("19"));
}

// Each text sent is kept with the version it left with: an undo sends a text sent before again, as a
// later version, and only that push coming back ends the wait for it. Kept across a restart.
TEST(MergeRecord, KeepsEachSentTextWithTheVersionItLeftWith) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("w.json.merge"));
    const MergeRecord::Text typed{"C\nt", "t2"}, deleted{"t", "t3"}, undone{"C\nt", "t4"};
    {
        MergeRecord record(path, 7, QStringLiteral("ws"));
        await(record.load());
        record.addSent(kObject, typed, 2);
        record.addSent(kObject, typed, 2); // its answer lost: sent again, one push
        record.addSent(kObject, deleted, 3);
        record.addSent(kObject, undone, 4);
        await(record.save());
    }
    MergeRecord record(path, 7, QStringLiteral("ws"));
    await(record.load());
    const QList<MergeRecord::Logged> sent{{typed, 2}, {deleted, 3}, {undone, 4}};
    ASSERT_TRUE(record.find(kObject));
    EXPECT_EQ(record.find(kObject)->sent, sent);
    record.sentCameBack(kObject, {typed, 2});
    EXPECT_EQ(record.find(kObject)->sent, sent.mid(1)) << "the undo still awaited";
}

// A record written before sent texts kept their versions reads as before (version 0: matched by text
// alone); a version that is not one is damage.
TEST(MergeRecord, ASentTextWithoutItsVersionStillLoads) {
    const QByteArray body = QByteArray("C\nt").toBase64();
    const struct {
        const char* name;
        QByteArray sent; // the object's "sent" member
        std::optional<QList<MergeRecord::Logged>> read;
    } cases[] = {
        {"written before versions", R"([{"body":")" + body + R"(","table":"t2"}])",
         QList<MergeRecord::Logged>{{{"C\nt", "t2"}, 0}}},
        {"with its version", R"([{"body":")" + body + R"(","table":"t2","version":"2"}])",
         QList<MergeRecord::Logged>{{{"C\nt", "t2"}, 2}}},
        {"a version that is not one", R"([{"body":")" + body + R"(","table":"t2","version":"two"}])",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const QByteArray json = R"({"device":"7","workspace":"ws","objects":{")" +
                                kObject.toString(QUuid::WithoutBraces).toLatin1() +
                                R"(":{"server":null,"sent":)" + c.sent +
                                R"(,"deleted":null,"deletedAt":null}}})";
        const auto decoded = MergeRecord::decode(json.chopped(1) + SnapshotCheck::ending(json));
        ASSERT_EQ(decoded.has_value(), c.read.has_value()) << c.name;
        if (decoded)
            EXPECT_EQ(decoded->entities.value(kObject).sent, *c.read) << c.name;
    }
}

} // namespace
