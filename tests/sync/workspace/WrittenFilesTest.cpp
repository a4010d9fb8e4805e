/*
 * Checks that the snapshot file, the journal and the sync request body are written byte for byte
 * as the files kept under tests/sync/workspace/written, and that every reader of each format gives
 * back the values they were written from. Three builders make the values: a snapshot that covers
 * every object kind and optional member, deltas cut from that snapshot, and the snapshot's changes
 * with dates cut to whole seconds. expectFixture compares fresh bytes with the kept file, or
 * rewrites the kept file when TAVRIN_WRITE_WORKSPACE_FIXTURES is set. Each test writes and
 * compares first, then reads the kept file, not the fresh bytes, through each reader.
 */
#include "SourceTree.h"
#include "WorkspaceFixtures.h"
#include "sync/api/SyncEndpointCoding.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/JsonTextBoms.h"
#include "sync/workspace/SnapshotFiles.h"
#include "sync/workspace/WorkspaceJournal.h"
#include "sync/workspace/WorkspaceJson.h"
#include "sync/workspace/WorkspaceJsonReader.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

// Files and sync bodies written once and kept in tests/sync/workspace/written: what the writers write
// today must be these bytes exactly (a file written by one version is read by every later one, and the
// server sees the same body), and every reader must give the values back from them.
//
// To add a case, run the program with TAVRIN_WRITE_WORKSPACE_FIXTURES=1 once: it then writes the files
// instead of comparing, and the diff shows what changed.
namespace {

// Joins the source tree root with the kept directory; "journal" gives
// <root>/tests/sync/workspace/written/journal.
QString fixturePath(const char* name) {
    return sourceTreeRoot() + QStringLiteral("/tests/sync/workspace/written/") + QLatin1String(name);
}

void expectFixture(const char* name, const QByteArray& written) {
    // In rewrite mode nothing is compared, so every byte check in such a run passes and only the
    // diff of the kept files shows what changed.
    if (qEnvironmentVariableIsSet("TAVRIN_WRITE_WORKSPACE_FIXTURES")) {
        fx::write(fixturePath(name), written);
        return;
    }
    const QByteArray kept = fx::readAll(fixturePath(name));
    // A kept file that reads as empty fails here. Being a fatal assertion inside a void helper, it
    // returns from this function only, and the calling test goes on to its readers.
    ASSERT_FALSE(kept.isEmpty()) << name;
    if (written == kept)
        return;
    // Finds the first index where the two differ; if one is a prefix of the other, it stops at the
    // shorter length. Written "abcX" against kept "abcY" gives at = 3.
    qsizetype at = 0;
    while (at < written.size() && at < kept.size() && written[at] == kept[at])
        ++at;
    // Shows up to 120 bytes of each, starting 60 before the difference and clamped at 0: at = 3
    // shows both from byte 0, and at = 500 shows bytes 440 to 559.
    FAIL() << name << ": first difference at byte " << at
           << "\n written: " << written.mid(std::max<qsizetype>(0, at - 60), 120).toStdString()
           << "\n kept:    " << kept.mid(std::max<qsizetype>(0, at - 60), 120).toStdString();
}

// Exact millisecond dates in UTC, for instants that fx::t is not used for.
QDateTime ms(qint64 msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC);
}

// Text that is not valid UTF-16: a high surrogate followed by 'b', a low surrogate with no high
// one before it, and a high surrogate at the very end.
QString loneSurrogates() {
    QString text = QStringLiteral("a");
    text += QChar(0xd800);
    text += QStringLiteral("b");
    text += QChar(0xdc00);
    text += QChar(0xdbff);
    return text;
}

// Every object kind, every optional member present and absent, texts that need escapes or are not
// ASCII, numbers at the edges of their forms.
WorkspaceSnapshot representative() {
    // One object per kind, in this order; the edits below pick objects by index, so index 0 is the
    // bare one and index 1 the full one.
    const QList<WorkspaceObjectKind> kinds{WorkspaceObjectKind::highlight, WorkspaceObjectKind::underline,
                                           WorkspaceObjectKind::strikeout, WorkspaceObjectKind::excerpt,
                                           WorkspaceObjectKind::comment,   WorkspaceObjectKind::ink,
                                           WorkspaceObjectKind::group,     WorkspaceObjectKind::callout,
                                           WorkspaceObjectKind::brief,     WorkspaceObjectKind::bookmark};
    WorkspaceSnapshot s;
    for (int i = 0; i < kinds.size(); ++i) {
        WorkspaceObject o = fx::object(i + 1, fx::t(i * 1000, i * 7));
        o.kind = kinds[i];
        // Odd indices get document coordinates and even ones canvas coordinates, so both forms
        // appear.
        o.coordSpace = i % 2 ? CoordSpace::document : CoordSpace::canvas;
        s.objects.append(o);
    }
    // Bare: every optional member absent.
    s.objects[0].canvas.reset();
    s.objects[0].text.reset();
    // Full: every optional member present, anchors with and without theirs.
    WorkspaceObject& full = s.objects[1];
    // Negative zero and 1e15 test how the writer formats numbers at the edges of their forms.
    full.canvas = CanvasRect{-0.0, 0.1, 1e15, 123456.789};
    full.color = QStringLiteral("#FFD60A");
    full.text =
        QStringLiteral("\ufeffStarts with a mark \ufeff \"quoted\" back\\slash\ttab\nline \x01 ह ₹ 😀");
    // The explicit length of 7 keeps the leading NUL byte, where the constructor from a plain char
    // pointer would stop.
    full.inkData = QByteArray("\x00\xff\x10 ink", 7);
    full.richText = QByteArray("{\\rtf1 \\b x}");
    // A date before the epoch, with milliseconds that are not whole.
    full.deletedAt = ms(-5'000'000'000'123LL);
    full.version = std::numeric_limits<qint64>::max();
    // The first anchor has every member, and its quads include 2^53 and 2^53 + 2, beyond which not
    // every integer is a double, plus an empty quad; the other two leave most members out, one
    // with page index 0 and one with a null label.
    full.anchors = {WorkspaceAnchor{.documentId = fx::id(70),
                                    .pageId = fx::id(71),
                                    .pageIndex = 123456789012LL,
                                    .quads = {WorkspaceAnchor::quad(QRectF(10.5, 20, 30, 5)),
                                              {9007199254740992.0, 9007199254740994.0, 1e300, -1e-7, 2.5e-7,
                                               100000, 99999, 1.0 / 3.0},
                                              {}},
                                    .quoteExact = QStringLiteral("न्यायालय \u2028 quote"),
                                    .label = QStringLiteral("label")},
                    WorkspaceAnchor{.documentId = fx::id(72), .pageIndex = 0},
                    WorkspaceAnchor{.documentId = fx::id(73), .label = QString()}};
    s.objects[2].text = loneSurrogates();
    // Text present but null, as against objects[0], where text is absent altogether.
    s.objects[3].text = QString();
    s.objects[3].color = QStringLiteral("#FFD60A");
    // Ink data present but empty.
    s.objects[4].inkData = QByteArray();
    s.objects[5].version = 0;
    s.objects[6].updatedAt = ms(978307200000LL);
    // Rich text starting with the bytes of the UTF-8 byte order mark, which must survive as data.
    s.objects[7].richText = QByteArray("\xef\xbb\xbf{\\rtf1}");
    s.objects[8].canvas = CanvasRect{1e21, -2, 4e15, 0.000123};

    // The second link passes two more arguments to fx::link, and the last gets a whole millisecond
    // date through ms.
    s.links = {fx::link(20, fx::t(3, 7)), fx::link(21, fx::t(4), 1, 1), fx::link(22, fx::t(5)),
               fx::link(23, ms(4102444800999LL))};
    s.links[1].kind = WorkspaceLinkKind::reply;
    s.links[1].deletedAt = fx::t(5, 999);
    s.links[2].kind = WorkspaceLinkKind::inkLink;
    s.links[3].kind = WorkspaceLinkKind::reference;
    // Versions at both ends of qint64 appear: max on the full object, min here.
    s.links[3].version = std::numeric_limits<qint64>::min();

    // Ten tombstones whose ids are scattered from n: n = 30 gives 237570 % 1000 = 570, n = 31
    // gives 245489 % 1000 = 489.
    for (int n = 30; n < 40; ++n)
        s.tombstones.insert(fx::id(n * 7919 % 1000), fx::t(n, n));
    // An id given as text with hex letters.
    s.tombstones.insert(QUuid(QStringLiteral("ffffffff-abcd-ef01-a2b3-c4d5e6f7a8b9")), fx::t(2));

    // Upserts of an object and of a link, then deletions of one object and one link.
    s.outbox = {Change::upsertOf(full), Change::upsertOf(s.links[1]),
                Change::deletion(SyncEntityType::object, fx::id(30), fx::t(1, 1)),
                Change::deletion(SyncEntityType::link, fx::id(31), fx::t(2))};
    // Sequence numbers are set only on the deletions, one of them at the qint64 minimum.
    s.outbox[2].seq = 42;
    s.outbox[3].seq = std::numeric_limits<qint64>::min();
    s.cursor = std::numeric_limits<qint64>::max() - 1;
    return s;
}

// Deltas with every kind of entity record (object, link, tombstone, object with tombstone, nothing)
// and outbox record (the upsert of the record's own value, named; another upsert, written whole;
// deletions of both types, with a sequence; no change), with and without a cursor.
QList<SnapshotDelta> representativeDeltas() {
    const WorkspaceSnapshot s = representative();
    // A copy of objects[4] with new text, so its upsert does not equal any value the delta carries
    // as an entity, and it is written whole.
    WorkspaceObject changed = s.objects[4];
    changed.text = QStringLiteral("changed \ufeff");
    SnapshotDelta first{
        .entities = {EntityRecord{.id = s.objects[1].id, .object = s.objects[1]},
                     EntityRecord{.id = s.links[1].id, .link = s.links[1]},
                     EntityRecord{.id = fx::id(30), .tombstone = fx::t(1, 1)},
                     EntityRecord{.id = s.objects[2].id, .object = s.objects[2], .tombstone = fx::t(-7, 5)},
                     EntityRecord{.id = fx::id(99)}},
        .outbox = {OutboxRecord{.entityId = s.objects[1].id, .change = Change::upsertOf(s.objects[1])},
                   OutboxRecord{.entityId = s.links[1].id, .change = Change::upsertOf(s.links[1])},
                   OutboxRecord{.entityId = changed.id, .change = Change::upsertOf(changed)},
                   OutboxRecord{.entityId = s.objects[2].id, .change = Change::upsertOf(s.objects[3])},
                   OutboxRecord{.entityId = fx::id(30), .change = s.outbox[2]},
                   OutboxRecord{.entityId = fx::id(31), .change = s.outbox[3]},
                   OutboxRecord{.entityId = fx::id(99)}},
        .cursor = 77};
    // The outbox record of objects[2] names a change of another value: written whole.
    first.outbox[3].change->entityId = s.objects[2].id;
    // The entity id and the object's id both become objects[2]'s, so the record looks like
    // objects[2]'s own upsert but carries objects[3]'s contents, and has to be written whole.
    first.outbox[3].change->object->id = s.objects[2].id;
    // The second delta has a single entity and no cursor; the third has only a cursor, at the
    // qint64 minimum.
    SnapshotDelta second{.entities = {EntityRecord{.id = s.objects[0].id, .object = s.objects[0]}}};
    SnapshotDelta third{.cursor = std::numeric_limits<qint64>::min()};
    return {first, second, third};
}

// Changes as the sync endpoint carries them: dates in whole seconds.
QList<Change> representativeChanges() {
    // Cuts a date to whole seconds: 1500 ms after the epoch becomes 1000 ms.
    const auto whole = [](QDateTime& d) {
        d = QDateTime::fromSecsSinceEpoch(d.toSecsSinceEpoch(), Qt::UTC);
    };
    const WorkspaceSnapshot s = representative();
    // The outbox changes come first, then an upsert of every object and every link.
    QList<Change> changes = s.outbox;
    for (const WorkspaceObject& o : s.objects)
        changes.append(Change::upsertOf(o));
    for (const WorkspaceLink& l : s.links)
        changes.append(Change::upsertOf(l));
    // Each date a change carries is cut, including those of the objects and links inside it, so
    // the expected changes compare equal to what a whole-second coding decodes.
    for (Change& c : changes) {
        whole(c.at);
        if (c.object) {
            whole(c.object->updatedAt);
            if (c.object->deletedAt)
                whole(*c.object->deletedAt);
        }
        if (c.link) {
            whole(c.link->updatedAt);
            if (c.link->deletedAt)
                whole(*c.link->deletedAt);
        }
    }
    // Gives the first change a sequence number, so one upsert carries one.
    changes[0].seq = 9;
    return changes;
}

} // namespace

TEST(WrittenFiles, TheSnapshotFileIsWrittenAsKeptAndReadsBackAlike) {
    const WorkspaceSnapshot snapshot = representative();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws.json"));
    // Encoding and writing are checked separately, so a failure points at the step that failed.
    auto encoded = FileWorkspacePersistence::encode(snapshot);
    ASSERT_TRUE(encoded);
    ASSERT_TRUE(SnapshotFiles::of(path)->writeSnapshot(*encoded));
    const QByteArray file = fx::readAll(path);
    // The snapshot file has to carry a "check" member, and this holds in rewrite runs too, since
    // it comes before expectFixture.
    ASSERT_TRUE(file.contains("\"check\":"));
    expectFixture("snapshot.json", file);

    // The readers get the kept bytes, so a reader change that can no longer read an existing file
    // fails even while the writer still matches.
    const QByteArray kept = fx::readAll(fixturePath("snapshot.json"));
    // The strict reader takes the file itself, not leaving it to the general one.
    EXPECT_EQ(WorkspaceJsonReader::snapshot(kept), snapshot);
    const auto content = WorkspaceJsonReader::content(kept);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->snapshot(), WorkspaceContent::from(snapshot).snapshot());
    // The general decoder goes through QJsonDocument, after JsonTextBoms::escaped has rewritten
    // the kept bytes.
    const QJsonDocument document = QJsonDocument::fromJson(JsonTextBoms::escaped(kept));
    const auto general = decodeWorkspaceSnapshot(document.object());
    ASSERT_TRUE(general) << general.error().description.toStdString();
    EXPECT_EQ(*general, snapshot);
}

TEST(WrittenFiles, TheJournalIsWrittenAsKeptWhetherStreamedOrNotAndReadsBackAlike) {
    const QList<SnapshotDelta> deltas = representativeDeltas();
    // Both write paths must produce the same kept bytes. The streamed pass sets the streamed
    // record size to 0.
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ws.json"));
        const auto files = SnapshotFiles::of(path);
        if (streamed)
            files->setStreamedRecordBytes(0);
        for (const SnapshotDelta& delta : deltas)
            ASSERT_TRUE(files->append(delta));
        // The journal sits next to ws.json under a name that starts with "ws.json."; exactly one
        // such file has to exist after the three appends.
        const QStringList journals = QDir(dir.path()).entryList({QStringLiteral("ws.json.*")}, QDir::Files);
        ASSERT_EQ(journals.size(), 1) << journals.join(u' ').toStdString();
        expectFixture("journal", fx::readAll(dir.filePath(journals[0])));
    }

    const QByteArray kept = fx::readAll(fixturePath("journal"));
    const WorkspaceJournal::Reading reading = WorkspaceJournal::read(kept);
    // The kept journal has to read to a clean end and give back all three deltas in order.
    EXPECT_EQ(reading.end, WorkspaceJournal::Reading::End::Clean);
    EXPECT_EQ(reading.records, deltas);
    const QList<QByteArray> lines = kept.split('\n');
    // Three deltas give five parts: the header, three record lines and the empty part after the
    // final line feed.
    ASSERT_EQ(lines.size(), deltas.size() + 2); // the header, and nothing after the last line feed
    for (qsizetype i = 0; i < deltas.size(); ++i) {
        // Drops the first 9 bytes of each record line, leaving JSON that the two record decoders
        // must read alike.
        const QByteArray json = lines[i + 1].sliced(9);
        EXPECT_EQ(WorkspaceJsonReader::delta(json), deltas[i]) << i;
        EXPECT_EQ(WorkspaceJournal::decodeRecordJson(json), deltas[i]) << i;
    }
}

TEST(WrittenFiles, TheSyncBodyIsSentAsKeptAndItsChangesReadBackAlike) {
    const SyncRequest request{
        .spaceId = fx::kProject, .cursor = 1234567890123LL, .changes = representativeChanges()};
    const auto body = SyncEndpointCoding::encode(request);
    ASSERT_TRUE(body);
    expectFixture("sync-request.json", *body);

    const QByteArray kept = fx::readAll(fixturePath("sync-request.json"));
    const QJsonDocument document = QJsonDocument::fromJson(JsonTextBoms::escaped(kept));
    // Changes are decoded with whole-second ISO 8601 dates, which is why representativeChanges cut
    // every date.
    const auto changes = decodeChanges(document.object().value(u"changes"), DateCoding::Iso8601Seconds);
    ASSERT_TRUE(changes) << changes.error().description.toStdString();
    EXPECT_EQ(*changes, request.changes);
    // A reply carries changes in the same form.
    QJsonObject reply{{QStringLiteral("nextCursor"), 5},
                      {QStringLiteral("accepted"), QJsonArray{uuidText(fx::id(1))}},
                      {QStringLiteral("changes"), document.object().value(u"changes")}};
    const auto response =
        SyncEndpointCoding::decodeResponse(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(response) << response.error().description.toStdString();
    EXPECT_EQ(response->changes, request.changes);
}
