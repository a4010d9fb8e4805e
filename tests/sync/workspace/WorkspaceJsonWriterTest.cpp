/*
 * Compares WorkspaceJsonWriter::snapshot, which writes a snapshot's JSON directly, with
 * FileWorkspacePersistence::encodeThroughJsonObjects. The snapshots are built to reach every
 * field, escape and random text, and the limits of numbers, integers and dates. everyField is the
 * base that withTexts and withNumbers alter, and expectWrittenAlike reports the first differing
 * byte with the bytes around it. The second test uses snapshots holding an infinity, a NaN or an
 * invalid date. It requires the direct writer to fail, and FileWorkspacePersistence::encode to
 * fail with the same description as the general encoder.
 */
#include "sync/workspace/WorkspaceJsonWriter.h"

#include "WorkspaceFixtures.h"
#include "sync/workspace/FileWorkspacePersistence.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <limits>

// The direct writer against the general encoder (QJsonObjects written by QJsonDocument) over the same
// snapshot: the bytes must be the same, byte for byte, whatever the snapshot holds, but for U+FEFF,
// which the direct writer escapes (QJsonDocument drops one that begins a text when reading it).
namespace {

// Every optional member both present and absent, every kind of object, link, change and enumeration.
WorkspaceSnapshot everyField() {
    WorkspaceSnapshot s;
    const QList<WorkspaceObjectKind> kinds{WorkspaceObjectKind::highlight, WorkspaceObjectKind::underline,
                                           WorkspaceObjectKind::strikeout, WorkspaceObjectKind::excerpt,
                                           WorkspaceObjectKind::comment,   WorkspaceObjectKind::ink,
                                           WorkspaceObjectKind::group,     WorkspaceObjectKind::callout,
                                           WorkspaceObjectKind::brief,     WorkspaceObjectKind::bookmark};
    // Object i + 1 gets the i-th kind, so index 5 is the ink object filled in below.
    for (int i = 0; i < kinds.size(); ++i) {
        WorkspaceObject o = fx::object(i + 1, fx::t(i, i * 7));
        o.kind = kinds[i];
        s.objects.append(o);
    }
    // full refers into s.objects, so the edits below change the snapshot itself.
    WorkspaceObject& full = s.objects[5];
    full.coordSpace = CoordSpace::document;
    full.color = QStringLiteral("#FFD60A");
    full.inkData = QByteArray("\x00\xff ink", 6);
    full.richText = QByteArray("{\\rtf1 \\b x}");
    full.deletedAt = fx::t(12, 1);
    // The first anchor has a second, empty quad. The other two set only a page index of zero or an
    // empty label, so present-but-empty values are written beside absent ones.
    full.anchors = {WorkspaceAnchor{.documentId = fx::id(7),
                                    .pageId = fx::id(8),
                                    .pageIndex = 2,
                                    .quads = {WorkspaceAnchor::quad(QRectF(10.5, 20, 30, 5)), {}},
                                    .quoteExact = QStringLiteral("quoted"),
                                    .label = QStringLiteral("label")},
                    WorkspaceAnchor{.documentId = fx::id(9), .pageIndex = 0},
                    WorkspaceAnchor{.documentId = fx::id(9), .label = QString()}};
    // Optionals are varied on separate objects: absent canvas and text, an empty byte array, an
    // empty string and a zero version.
    s.objects[0].canvas.reset();
    s.objects[0].text.reset();
    s.objects[1].inkData = QByteArray();
    s.objects[2].text = QString();
    s.objects[3].version = 0;
    s.links = {fx::link(20, fx::t(3, 7)), fx::link(21, fx::t(4), 1, 1), fx::link(22, fx::t(5)),
               fx::link(23, fx::t(6))};
    // The links below take the reply, ink link and reference kinds, and one of them gets a
    // deletion time.
    s.links[1].kind = WorkspaceLinkKind::reply;
    s.links[1].deletedAt = fx::t(5);
    s.links[2].kind = WorkspaceLinkKind::inkLink;
    s.links[3].kind = WorkspaceLinkKind::reference;
    // 7919 shares no factor with 1000, so n * 7919 % 1000 gives 60 distinct ids in a scrambled
    // order: n = 30 gives 570 and n = 31 gives 489.
    for (int n = 30; n < 90; ++n)
        s.tombstones.insert(fx::id(n * 7919 % 1000), fx::t(n, n));
    // The null UUID and one with letters in every group also become tombstone keys.
    s.tombstones.insert(QUuid(), fx::t(1));
    s.tombstones.insert(QUuid(QStringLiteral("FFFFFFFF-ABCD-EF01-A2B3-C4D5E6F7A8B9")), fx::t(2));
    s.outbox = {Change::upsertOf(full), Change::upsertOf(s.links[1]),
                Change::deletion(SyncEntityType::object, fx::id(30), fx::t(1)),
                Change::deletion(SyncEntityType::link, fx::id(31), fx::t(2))};
    s.outbox[2].seq = 42;
    // A seq at the qint64 minimum makes the writer print the most negative integer.
    s.outbox[3].seq = std::numeric_limits<qint64>::min();
    s.cursor = 1234;
    return s;
}

// A text of every UTF-16 unit below U+0800, characters of three and four bytes in UTF-8, and
// surrogates that make no character: alone, reversed, doubled, last.
QString everyEscape() {
    QString text;
    // The units below U+0800 cover the control characters that need escaping and every one- and
    // two-byte UTF-8 character.
    for (char16_t u = 0; u < 0x800; ++u)
        text += QChar(u);
    // Adds the line and paragraph separators, U+FEFF, the noncharacters U+FFFE and U+FFFF, and
    // characters of three and four UTF-8 bytes.
    text += QStringLiteral("\u0800 \u2028\u2029 \ufeff \ufffe\uffff ह 😀𝄞 ");
    text += QChar(0xd800);
    text += u'x';
    text += QChar(0xdc00);
    text += QChar(0xdbff);
    text += QChar(0xd800);
    text += QChar(0xdfff);
    text += QChar(0xdc00);
    text += QChar(0xd800);
    text += QChar(0xd83d);
    return text;
}

// Random UTF-16 units, surrogates and controls weighed up, from a fixed seed.
QString randomText(QRandomGenerator& random) {
    QString text;
    // Texts have up to 39 units. Three of the five branches pick a control below 0x20, a surrogate
    // from 0xD800 to 0xDFFF, or any unit. The other two outcomes pick from 0x20 to 0x7F.
    const int length = int(random.bounded(40));
    for (int i = 0; i < length; ++i) {
        switch (random.bounded(5)) {
        case 0:
            text += QChar(char16_t(random.bounded(0x20)));
            break;
        case 1:
            text += QChar(char16_t(0xd800 + random.bounded(0x800)));
            break;
        case 2:
            text += QChar(char16_t(random.bounded(0x10000)));
            break;
        default:
            text += QChar(char16_t(0x20 + random.bounded(0x60)));
        }
    }
    return text;
}

// Text i goes to object i modulo the object count, and to one of four fields by i % 4: text,
// color, a new anchor's quoteExact, or a new anchor's label. With 200 texts, each field is hit 50
// times.
WorkspaceSnapshot withTexts(const QList<QString>& texts) {
    WorkspaceSnapshot s = everyField();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        WorkspaceObject& o = s.objects[i % s.objects.size()];
        switch (i % 4) {
        case 0:
            o.text = texts[i];
            break;
        case 1:
            o.color = texts[i];
            break;
        case 2:
            o.anchors.append(WorkspaceAnchor{.documentId = fx::id(int(i)), .quoteExact = texts[i]});
            break;
        default:
            o.anchors.append(WorkspaceAnchor{.documentId = fx::id(int(i)), .label = texts[i]});
        }
    }
    return s;
}

WorkspaceSnapshot withNumbers(const QList<double>& numbers) {
    WorkspaceSnapshot s = everyField();
    // One quad holds all the numbers, however many there are. QList::value gives 0.0 past the end,
    // so a list of one number still fills the canvas, with zeros for the rest.
    s.objects[0].anchors = {WorkspaceAnchor{.documentId = fx::id(9), .quads = {numbers}}};
    s.objects[1].canvas = CanvasRect{numbers.value(0), numbers.value(1), numbers.value(2), numbers.value(3)};
    return s;
}

void expectWrittenAlike(const WorkspaceSnapshot& snapshot) {
    // A failure to encode on either path stops the test before any comparison.
    auto general = FileWorkspacePersistence::encodeThroughJsonObjects(snapshot);
    ASSERT_TRUE(general) << general.error().description.toStdString();
    // The general encoder's UTF-8 bytes for U+FEFF are replaced by the escape the direct writer
    // uses. This removes only that known difference before the outputs are compared.
    general->replace("\xef\xbb\xbf", "\\ufeff");
    const auto direct = WorkspaceJsonWriter::snapshot(snapshot);
    ASSERT_TRUE(direct);
    if (*direct == *general)
        return;
    // at stops at the first differing byte, or at the shorter length when one output is a prefix
    // of the other.
    qsizetype at = 0;
    while (at < direct->size() && at < general->size() && direct->at(at) == general->at(at))
        ++at;
    FAIL() << "first difference at byte " << at << "\n direct:  " << direct->mid(at - 60, 120).toStdString()
           << "\n general: " << general->mid(at - 60, 120).toStdString();
}

} // namespace

TEST(WorkspaceJsonWriter, WritesWhatQJsonDocumentWritesByteForByte) {
    // A fixed seed makes the random texts the same on every run, so a failure reproduces.
    QRandomGenerator random(37);
    QList<QString> randomTexts;
    for (int i = 0; i < 200; ++i)
        randomTexts.append(randomText(random));
    // The numbers sit at the double limits, around 2^53 where integers stop being exact, at powers
    // of ten and at small fractions. The two writers must therefore choose the same digits and the
    // same notation.
    const double big = std::numeric_limits<double>::max();
    const struct {
        const char* name;
        WorkspaceSnapshot snapshot;
    } cases[] = {
        {"empty", {}},
        {"every field", everyField()},
        {"every escape", withTexts({everyEscape(), everyEscape(), everyEscape(), everyEscape()})},
        {"random texts", withTexts(randomTexts)},
        {"number limits", withNumbers({big,
                                       -big,
                                       std::numeric_limits<double>::min(),
                                       std::numeric_limits<double>::denorm_min(),
                                       -0.0,
                                       0.1,
                                       1e21,
                                       1e20,
                                       9007199254740993.0,
                                       123456789012345678.0,
                                       -1e-7,
                                       2.5e-7,
                                       1e15,
                                       -1e15,
                                       1e16,
                                       1e5,
                                       1e10,
                                       4e15,
                                       9007199254740992.0,
                                       -9007199254740992.0,
                                       9007199254740994.0,
                                       -9007199254740994.0,
                                       0.000123,
                                       1.0 / 3.0,
                                       1e300,
                                       -2.0})},
        {"integer limits",
         [] {
             WorkspaceSnapshot s = everyField();
             // Extremes of qint64 go into a version, two page indexes and the cursor.
             s.objects[0].version = std::numeric_limits<qint64>::max();
             s.objects[1].version = std::numeric_limits<qint64>::min();
             s.objects[5].anchors[0].pageIndex = std::numeric_limits<qint64>::min();
             s.objects[5].anchors[1].pageIndex = std::numeric_limits<qint64>::max();
             s.cursor = std::numeric_limits<qint64>::min();
             return s;
         }()},
        {"dates far from now",
         [] {
             WorkspaceSnapshot s = everyField();
             s.objects[0].updatedAt = QDateTime::fromMSecsSinceEpoch(-5'000'000'000'123LL, Qt::UTC);
             // 978307200000 ms is 2001-01-01 00:00 UTC, and the next time is one millisecond after
             // it. The link's time is the last millisecond of the year 9999, and the first
             // object's time lies far before 1970.
             s.objects[1].updatedAt = QDateTime::fromMSecsSinceEpoch(978307200000LL, Qt::UTC);
             s.objects[2].updatedAt = QDateTime::fromMSecsSinceEpoch(978307200001LL, Qt::UTC);
             s.links[0].updatedAt = QDateTime::fromMSecsSinceEpoch(253402300799999LL, Qt::UTC);
             return s;
         }()},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE names the case in any failure raised inside expectWrittenAlike.
        SCOPED_TRACE(c.name);
        expectWrittenAlike(c.snapshot);
    }
}

TEST(WorkspaceJsonWriter, RefusesWhatJsonCannotHoldAndTheSaveSaysWhere) {
    const struct {
        const char* name;
        WorkspaceSnapshot snapshot;
    } cases[] = {
        {"infinite quad", withNumbers({std::numeric_limits<double>::infinity()})},
        {"NaN in a frame",
         [] {
             WorkspaceSnapshot s = everyField();
             s.objects[3].canvas->height = std::nan("");
             return s;
         }()},
        {"invalid date",
         [] {
             WorkspaceSnapshot s = everyField();
             // QDateTime() is invalid and has no time to write.
             s.tombstones.insert(fx::id(999), QDateTime());
             return s;
         }()},
        {"invalid change time",
         [] {
             WorkspaceSnapshot s = everyField();
             s.outbox[2].at = QDateTime();
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(WorkspaceJsonWriter::snapshot(c.snapshot));
        // The save must fail too. Its description, which names where the bad value is, must match
        // the general encoder's word for word.
        const auto saved = FileWorkspacePersistence::encode(c.snapshot);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().description,
                  FileWorkspacePersistence::encodeThroughJsonObjects(c.snapshot).error().description);
    }
}
