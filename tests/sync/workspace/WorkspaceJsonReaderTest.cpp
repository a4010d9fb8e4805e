/*
 * Checks that WorkspaceJsonReader's snapshot, content and journal-record entry points agree with
 * the general path over the same bytes. Test bytes come from FileWorkspacePersistence::encode of
 * built snapshots or from JSON text spliced together by small helpers such as snapshotWith,
 * objectWith and outboxOf. Each case goes to expectSameDecoding (snapshots) or expectSameRecord
 * (journal records) with a Direct verdict. Where a case is marked Takes, the test loops first ask
 * the general reader, and the verdict becomes Declines when it refuses. So a refusal by both
 * readers still passes as agreement. The snapshot cases also compare the load path's result and
 * failure text with the general reader's.
 */
#include "sync/workspace/WorkspaceJsonReader.h"

#include "WorkspaceFixtures.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/JsonTextBoms.h"
#include "sync/workspace/WorkspaceJournal.h"
#include "sync/workspace/WorkspaceJson.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>

// The direct reader against the general one (QJsonDocument, after JsonTextBoms, and the QJsonValue
// decoders) over the same bytes: whatever the direct reader takes, the general one takes with the same value,
// bit for bit; and a load (which falls back on the general reader) takes and refuses what it did before, with
// the same reason.
namespace {

// The reference decoding: JsonTextBoms::escaped runs before QJsonDocument, a parse error gets a
// "not JSON: " prefix, and a top level that is not an object gets its own message.
// expectSameDecoding compares these descriptions word for word with the load path's failures, so
// both must produce the same text.
Result<WorkspaceSnapshot, DecodingFailure> generalSnapshot(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(JsonTextBoms::escaped(bytes), &error);
    if (error.error != QJsonParseError::NoError)
        return DecodingFailure{QStringLiteral("not JSON: ") + error.errorString()};
    if (!document.isObject())
        return DecodingFailure{QStringLiteral("expected an object at the top level")};
    return decodeWorkspaceSnapshot(document.object());
}

// Numbers compared as written: -0 and 0 differ here, which == on doubles would not tell.
QByteArray written(const WorkspaceSnapshot& s) {
    // encode returns an optional-like result. A snapshot it cannot encode becomes the fixed text,
    // so two such snapshots compare equal and one against an encodable snapshot compares unequal.
    auto bytes = FileWorkspacePersistence::encode(s);
    return bytes ? *bytes : QByteArray("(not encodable)");
}

// The outcome a case expects from the direct reader. Declines means it returns a failure and
// leaves the bytes to the general reader.
enum class Direct { Takes, Declines };

// The content a store holds: what WorkspaceContent::from makes of the snapshot.
void expectSameContent(const WorkspaceContent& content, const WorkspaceSnapshot& snapshot) {
    // The reference is rebuilt from the general reader's snapshot. The snapshot inside the content
    // is compared by written text so that a sign-of-zero difference shows.
    const WorkspaceContent expected = WorkspaceContent::from(snapshot);
    EXPECT_EQ(content.state, expected.state);
    EXPECT_EQ(content.outbox.list(), expected.outbox.list());
    EXPECT_EQ(content.cursor, expected.cursor);
    EXPECT_EQ(written(content.snapshot()), written(expected.snapshot()));
}

// Runs four readings of one byte array. It checks the direct snapshot and content readers against
// the expected verdict and the direct values against the general ones. It also checks the two load
// entry points (decode and decodeContent) against the general reader on both success and failure.
void expectSameDecoding(const QByteArray& bytes, Direct expected) {
    const auto general = generalSnapshot(bytes);
    const auto direct = WorkspaceJsonReader::snapshot(bytes);
    // Both direct entry points must give the same verdict; a case cannot be taken by one and
    // declined by the other.
    EXPECT_EQ(bool(direct), expected == Direct::Takes);
    const auto directContent = WorkspaceJsonReader::content(bytes);
    EXPECT_EQ(bool(directContent), expected == Direct::Takes);
    if (direct) {
        // ASSERT stops this call before *general is read on a failed result; the streamed
        // description shows what the general reader objected to.
        ASSERT_TRUE(general) << "the direct reader took what the general one refuses: "
                             << general.error().description.toStdString();
        // Value equality and written-text equality are both checked because == alone treats -0 and
        // 0 alike.
        EXPECT_EQ(*direct, *general);
        EXPECT_EQ(written(*direct), written(*general));
        if (directContent)
            expectSameContent(*directContent, *general);
    }
    // The load path is checked whatever the direct verdict, because it must take and refuse
    // exactly what the general reader does, with the same reason text.
    const auto loaded = FileWorkspacePersistence::decode(bytes);
    ASSERT_EQ(bool(loaded), bool(general));
    if (loaded)
        EXPECT_EQ(written(*loaded), written(*general));
    else
        EXPECT_EQ(loaded.error().description, general.error().description);
    const auto loadedContent = FileWorkspacePersistence::decodeContent(bytes);
    ASSERT_EQ(bool(loadedContent), bool(general));
    if (loadedContent)
        expectSameContent(*loadedContent, *general);
    else
        EXPECT_EQ(loadedContent.error().description, general.error().description);
}

// A fixture object numbered n with only its kind replaced; the time argument varies the
// millisecond part with n, so n = 5 gives fx::t(5, 5).
WorkspaceObject objectOfKind(int n, WorkspaceObjectKind kind) {
    WorkspaceObject o = fx::object(n, fx::t(n, n % 1000));
    o.kind = kind;
    return o;
}

// Every field, every kind, every list and map of the file, and texts that need escapes.
WorkspaceSnapshot everyField() {
    WorkspaceSnapshot s;
    const QList<WorkspaceObjectKind> kinds{WorkspaceObjectKind::highlight, WorkspaceObjectKind::underline,
                                           WorkspaceObjectKind::strikeout, WorkspaceObjectKind::excerpt,
                                           WorkspaceObjectKind::comment,   WorkspaceObjectKind::ink,
                                           WorkspaceObjectKind::group,     WorkspaceObjectKind::callout,
                                           WorkspaceObjectKind::brief,     WorkspaceObjectKind::bookmark};
    // Object number i + 1 gets kinds[i], so index 5 is the ink object that is filled in below.
    for (int i = 0; i < kinds.size(); ++i)
        s.objects.append(objectOfKind(i + 1, kinds[i]));
    // A reference into the list: every change below edits the object stored in s.objects.
    WorkspaceObject& full = s.objects[5];
    full.coordSpace = CoordSpace::document;
    // The object uses document coordinates and carries no canvas, so the optional is written as
    // absent.
    full.canvas.reset();
    full.color = QStringLiteral("#FFD60A");
    // Also a U+FEFF first and after an escape, and a lone surrogate last.
    full.text =
        QChar(0xfeff) + QString::fromUtf8("quote \"\\ / \b\f\n\ufeff\r\t \x01\x1f é ह 😀 end") + QChar(0xd800);
    // The length 6 is passed so the leading NUL byte is kept; without it the constructor would
    // stop at the first byte.
    full.inkData = QByteArray("\x00\xff ink", 6);
    full.richText = QByteArray("{\\rtf1 \\b x}");
    full.deletedAt = fx::t(12, 1);
    // qint64 max here and min on objects[0] are beyond 2^53, so any pass through a double would
    // change them and the comparison would fail.
    full.version = std::numeric_limits<qint64>::max();
    full.anchors = {
        WorkspaceAnchor{.documentId = fx::id(7),
                        .pageId = fx::id(8),
                        .pageIndex = 2,
                        .quads = {WorkspaceAnchor::quad(QRectF(10.5, 20, 30, 5)), {-0.0, 1e-300, 1e300}},
                        .quoteExact = QStringLiteral("a\u2028b"),
                        .label = QString()},
        WorkspaceAnchor{.documentId = fx::id(7), .pageIndex = -1}};
    s.objects[0].version = std::numeric_limits<qint64>::min();
    // A time before the epoch with a millisecond remainder (-5,000,000,000,123 ms) exercises
    // negative timestamps.
    s.objects[1].updatedAt = QDateTime::fromMSecsSinceEpoch(-5'000'000'000'123LL, Qt::UTC);
    s.objects[2].text = QString();
    s.links = {fx::link(20, fx::t(3, 7)), fx::link(21, fx::t(4), 1, 1)};
    s.links[1].kind = WorkspaceLinkKind::reply;
    s.links[1].deletedAt = fx::t(5);
    s.tombstones = {{fx::id(30), fx::t(1)}, {fx::id(31), fx::t(2, 999)}};
    // One upsert of an object, one of a link and one deletion of the id that also has a tombstone;
    // seq is set only on the deletion.
    s.outbox = {Change::upsertOf(full), Change::upsertOf(s.links[0]),
                Change::deletion(SyncEntityType::object, fx::id(30), fx::t(1))};
    s.outbox[2].seq = 42;
    s.cursor = 1234;
    return s;
}

TEST(WorkspaceJsonReader, TakesEveryWrittenSnapshotWithTheGeneralReadersValues) {
    WorkspaceSnapshot withSubnormal = everyField();
    // A subnormal coordinate, which the cases table expects the direct reader to decline.
    withSubnormal.objects[0].anchors = {
        WorkspaceAnchor{.documentId = fx::id(9), .quads = {{std::numeric_limits<double>::denorm_min()}}}};
    WorkspaceSnapshot withExtremes = everyField();
    // 9007199254740993 is 2^53 + 1, which has no exact double, so the value stored is a
    // neighbouring double. max, lowest and min are the range ends, and 0.1 and 1e21 need a
    // shortest round-trip form when written.
    withExtremes.objects[0].anchors = {
        WorkspaceAnchor{.documentId = fx::id(9),
                        .quads = {{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                                   std::numeric_limits<double>::min(), 9007199254740993.0, 0.1, 1e21,
                                   123456789012345678.0}}}};
    // Colours repeated, changed and back, one needing an escape: a colour shared with the object
    // before must be that object's only when the text is the same.
    WorkspaceSnapshot colours = everyField();
    // Nine colours for objects 0 to 8, with the tenth left as built. An absent colour sits between
    // two equal texts, and the last text is a prefix of an earlier one.
    const QList<std::optional<QString>> colourTexts{
        QStringLiteral("#FFD60A"), QStringLiteral("#FFD60A"), QStringLiteral("#FFD60B"),
        QStringLiteral("a\"b"),    QStringLiteral("a\"b"),    std::nullopt,
        QStringLiteral("a\"b"),    QStringLiteral("#FFD60A"), QStringLiteral("#FFD60")};
    for (qsizetype i = 0; i < colourTexts.size(); ++i)
        colours.objects[i].color = colourTexts[i];
    // A damaged or foreign file may list an id twice: the store keeps the last object or link.
    WorkspaceSnapshot twice = everyField();
    // After this append the original objects[2] keeps its text; only the copy at the end is
    // changed.
    twice.objects.append(twice.objects[2]);
    twice.objects.last().text = QStringLiteral("the later one");
    // The prepend comes after the append, so index 4 still names the original fifth object;
    // afterwards every index shifts by one.
    twice.objects.prepend(twice.objects[4]);
    twice.objects.first().text = QStringLiteral("the earlier one");
    twice.links.append(twice.links.first());
    twice.links.last().version = 99;
    // The outbox also gets a duplicate, told apart from the first only by its time.
    twice.outbox.append(twice.outbox.first());
    twice.outbox.last().at = fx::t(77);
    // The first and last times the wire's four-digit years carry: a time the server sent loads again.
    WorkspaceSnapshot wireYears = everyField();
    // The latest and earliest instants of years 9999 and 0001.
    wireYears.objects[0].updatedAt = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    wireYears.objects[1].updatedAt = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    // Each case names the snapshot, and the verdict says whether the direct reader must take its
    // encoded text.
    const struct {
        const char* name;
        WorkspaceSnapshot snapshot;
        Direct direct;
    } cases[] = {
        {"empty", {}, Direct::Takes},
        {"the wire's first and last years", wireYears, Direct::Takes},
        {"every field", everyField(), Direct::Takes},
        {"colours repeated", colours, Direct::Takes},
        {"ids listed twice", twice, Direct::Takes},
        {"number extremes", withExtremes, Direct::Takes},
        // Left to the general reader, which takes it.
        {"a subnormal number", withSubnormal, Direct::Declines},
    };
    // Each snapshot is encoded by the real writer, so these cases cover exactly what the
    // application produces.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = FileWorkspacePersistence::encode(c.snapshot);
        ASSERT_TRUE(bytes);
        expectSameDecoding(*bytes, c.direct);
        // Besides matching the general reader, the load path must return the original snapshot
        // unchanged, duplicates and extreme values included.
        EXPECT_EQ(FileWorkspacePersistence::decode(*bytes).value(), c.snapshot);
    }
}

// A snapshot text around one object's members (`object`), with `extra` members at the top.
QByteArray snapshotWith(const QByteArray& object, const QByteArray& extra = {}) {
    // Links, tombstones and outbox are empty and cursor is 1. The extra text is spliced right
    // after the cursor, so it must start with a comma.
    return R"({"objects":[{)" + object + R"(}],"links":[],"tombstones":{},"outbox":[],"cursor":1)" + extra +
           "}";
}

// Includes its JSON quotes, so it drops straight into a value position.
const QByteArray kUuid1 = R"("00000000-0000-4000-8000-000000000001")";
// The two ids have the same hex digits, one in upper case and one in lower case, so both cases are
// accepted in these members.
const QByteArray kProjectIds = R"("projectId":"6F1C2D3E-4A5B-4C6D-8E7F-112233445566",)"
                               R"("spaceId":"6f1c2d3e-4a5b-4c6d-8e7f-112233445566")";
const QByteArray kIds = R"("id":)" + kUuid1 + "," + kProjectIds;

// An object's members with `kind` and the last three given.
QByteArray objectWith(const QByteArray& kind, const QByteArray& anchors, const QByteArray& updatedAt,
                      const QByteArray& version) {
    // Braces are left to the caller, and every argument is raw JSON, so text values must come
    // already quoted.
    return kIds + R"(,"kind":)" + kind + R"(,"coordSpace":"canvas","anchors":)" + anchors +
           R"(,"updatedAt":)" + updatedAt + R"(,"version":)" + version;
}
// The members an object needs. The case that keeps only kIds is refused, so none of the rest can
// be left out.
const QByteArray kMinimal = objectWith(R"("comment")", "[]", "1", "1");

QByteArray minimalWith(const QByteArray& members) {
    // The members are appended after kMinimal, so reusing a key in kMinimal yields a duplicate
    // key, as the "a key given twice" case does.
    return kMinimal + "," + members;
}
QByteArray withVersion(const QByteArray& number) {
    return snapshotWith(objectWith(R"("comment")", "[]", "1", number));
}
QByteArray withDate(const QByteArray& number) {
    return snapshotWith(objectWith(R"("comment")", "[]", number, "1"));
}
QByteArray withKind(const QByteArray& text) {
    return snapshotWith(objectWith(text, "[]", "1", "1"));
}
// One anchor with a single quad made of the given comma-separated numbers; the numbers are spliced
// in unchecked, so malformed ones reach the readers as written.
QByteArray withQuad(const QByteArray& numbers) {
    return snapshotWith(
        objectWith(R"("comment")",
                   R"([{"documentId":"00000000-0000-4000-8000-000000000007","pageIndex":0,"quads":[[)" +
                       numbers + "]]}]",
                   "1", "1"));
}
QByteArray withText(const QByteArray& quoted) {
    return snapshotWith(minimalWith(R"("text":)" + quoted));
}

// The same object as kMinimal except for version 2, so an outbox upsert of it differs from the
// held object's text.
const QByteArray kVersion2 = objectWith(R"("comment")", "[]", "1", "2");

// A snapshot of `objects` whose outbox holds one upsert of `object` for the entity kUuid1, with
// `before` and `after` the object member.
QByteArray outboxOf(const QByteArray& objects, const QByteArray& object,
                    const QByteArray& before = R"("entityId":)" + kUuid1 + ",",
                    const QByteArray& after = {}) {
    // By default entityId comes before the object member. Passing {} as before and an entityId in
    // after moves it past the object.
    return R"({"objects":[)" + objects + R"(],"links":[],"tombstones":{},"outbox":[{"entityType":"object",)" +
           before + R"("op":"upsert","at":1,"object":)" + object + after + R"(}],"cursor":1})";
}

// nested(3) gives "[[[]]]": depth opening brackets, then as many closing ones.
QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

TEST(WorkspaceJsonReader, TakesAndRefusesWrittenTextsAsTheGeneralReaderDoes) {
    const auto takes = Direct::Takes;
    const auto declines = Direct::Declines;
    // The cases run from what both readers take, through what both refuse (also marked takes), to
    // what the direct reader leaves to the general one.
    const struct {
        const char* name;
        QByteArray text;
        Direct direct;
    } cases[] = {
        {"minimal", snapshotWith(kMinimal), takes},
        {"white space everywhere",
         " \t\r\n{ \"objects\" : [ { " + kMinimal +
             " } ] , \"links\":[ ],\"tombstones\":{ },"
             "\"outbox\":[],\"cursor\":1 } \n",
         takes},
        {"unknown keys at every level",
         snapshotWith(
             minimalWith(R"("x":{"y":[1,"z",null,true,false,{"w":[]}]},"canvas":{"x":1,"y":2,"width":3,)"
                         R"("height":4,"depth":5})"),
             R"(,"later":[[[{"a":"\u0041"}]]])"),
         takes},
        {"null optionals",
         snapshotWith(minimalWith(R"("canvas":null,"color":null,"text":null,"inkData":null,)"
                                  R"("richText":null,"deletedAt":null)")),
         takes},
        {"escapes", withText(R"("\" \\ \/ \b \f \n \r \t \u0000 \u00e9 \u00E9 \u0939")"), takes},
        {"a surrogate pair", withText(R"("\ud83d\ude00 \uD83D\uDE00")"), takes},
        {"lone surrogates", withText(R"("\ud800 x \udc00 \ude00\ud83d")"), takes},
        {"UTF-8 of every length",
         withText("\"a \xc3\xa9 \xe0\xa4\xb9 \xf0\x9f\x98\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf\""), takes},
        {"an empty text", withText(R"("")"), takes},
        {"a U+FEFF first", withText("\"\xef\xbb\xbfnote\""), takes},
        {"a U+FEFF after an escape",
         withText("\"a\\n\xef\xbb\xbf"
                  "b\""),
         takes},
        {"a U+FEFF first in a key", snapshotWith(minimalWith("\"\xef\xbb\xbftext\":\"t\"")), takes},
        {"version 1.0", withVersion("1.0"), takes},
        {"version 1e2", withVersion("1e2"), takes},
        {"version 1E+2", withVersion("1E+2"), takes},
        {"version -0", withVersion("-0"), takes},
        {"version 2^63-1", withVersion("9223372036854775807"), takes},
        {"version -2^63", withVersion("-9223372036854775808"), takes},
        {"version -2^63 as a fraction", withVersion("-9223372036854775808.0"), takes},
        {"version 2^63", withVersion("9223372036854775808"), takes},
        {"version 2^63 as a fraction", withVersion("9223372036854775808.0"), takes},
        {"version 1.5", withVersion("1.5"), takes},
        {"version as text", withVersion(R"("1")"), takes},
        {"version null", withVersion("null"), takes},
        {"quads of -0 and -0.0", withQuad("-0,-0.0,0.0,-0e5"), takes},
        {"quads at the double range",
         withQuad("1.7976931348623157e308,-1.7976931348623157e308,2.2250738585072014e-308"), takes},
        {"quads with long digits",
         withQuad("0.1000000000000000055511151231257827,123456789012345678901234567890"), takes},
        {"quads beyond the double range", withQuad("1e309"), declines},
        {"quads below it", withQuad("1e-400"), declines},
        {"a subnormal quad", withQuad("4.9e-324"), declines},
        // Refused alike where a number is passed over too.
        {"a number beyond the double range, passed over", snapshotWith(minimalWith(R"("x":1e400)")), takes},
        {"a number below it, passed over", snapshotWith(minimalWith(R"("x":[-1e-400])")), takes},
        {"the largest double, passed over",
         snapshotWith(minimalWith(R"("x":{"y":-1.7976931348623157e308})"), R"(,"z":2.5e-324)"), takes},
        {"a number too long for the direct reader", withQuad("1." + QByteArray(80, '5')), declines},
        {"a date at the bound", withDate("1e12"), takes},
        {"a date beyond it", withDate("1000000000000.001"), takes},
        {"a date with a fraction of a millisecond", withDate("-0.0005"), takes},
        {"tombstones",
         R"({"objects":[],"links":[],"tombstones":{"00000000-0000-4000-8000-000000000030":5.5,)"
         R"("0000000a-0000-4000-8000-000000000031":-3},"outbox":[],"cursor":0})",
         takes},
        {"a tombstone key that is no UUID",
         R"({"objects":[],"links":[],"tombstones":{"{00000000-0000-4000-8000-000000000030}":5},"outbox":[],"cursor":0})",
         takes},
        {"a tombstone key in two cases",
         R"({"objects":[],"links":[],"tombstones":{"0000000a-0000-4000-8000-000000000030":5,)"
         R"("0000000A-0000-4000-8000-000000000030":6},"outbox":[],"cursor":0})",
         declines},
        {"an outbox of each kind",
         R"({"objects":[],"links":[],"tombstones":{},"outbox":[)"
         R"({"entityType":"object","entityId":"00000000-0000-4000-8000-000000000001",)"
         R"("op":"upsert","at":1,"object":{)" +
             kMinimal +
             R"(},"seq":7},)"
             R"({"entityType":"link","entityId":"00000000-0000-4000-8000-000000000002",)"
             R"("op":"delete","at":2,"link":null,"object":null}],"cursor":0})",
         takes},
        // A pending upsert written as the text of the object held under its entity takes that
        // object; any other text is read.
        {"an upsert of the held object's text", outboxOf("{" + kMinimal + "}", "{" + kMinimal + "}"), takes},
        {"the same, white space around",
         outboxOf("{" + kMinimal + "}", " \n{" + kMinimal + "} ", R"("entityId":)" + kUuid1 + ","), takes},
        {"an upsert of another version", outboxOf("{" + kMinimal + "}", "{" + kVersion2 + "}"), takes},
        {"an upsert of the first of two objects listed",
         outboxOf("{" + kMinimal + "},{" + kVersion2 + "}", "{" + kMinimal + "}"), takes},
        {"an upsert of the last of them",
         outboxOf("{" + kMinimal + "},{" + kVersion2 + "}", "{" + kVersion2 + "}"), takes},
        {"an upsert naming its entity after the object",
         outboxOf("{" + kMinimal + "}", "{" + kMinimal + "}", {}, R"(,"entityId":)" + kUuid1), takes},
        {"an upsert of the held object's text, then damage",
         outboxOf("{" + kMinimal + "}", "{" + kMinimal + "}").replace(R"(],"cursor")", R"(,],"cursor")"),
         takes},
        // Refused alike.
        {"empty", "", takes},
        {"only white space", " \n", takes},
        {"an array", "[]", takes},
        {"text after the object", snapshotWith(kMinimal) + " x", takes},
        {"a second object", snapshotWith(kMinimal) + "{}", takes},
        {"cut short", snapshotWith(kMinimal).chopped(1), takes},
        {"cut short in a string", snapshotWith(kMinimal).left(40), takes},
        {"a trailing comma", snapshotWith(kMinimal + ","), takes},
        {"a trailing comma in an array", snapshotWith(minimalWith(R"("x":[1,])")), takes},
        {"a missing colon", snapshotWith(minimalWith(R"("x" 1)")), takes},
        {"a missing comma", snapshotWith(kMinimal + R"( "x":1)"), takes},
        {"a missing required member", snapshotWith(kIds), takes},
        {"no cursor", R"({"objects":[],"links":[],"tombstones":{},"outbox":[]})", takes},
        {"an unknown kind", withKind(R"("Comment")"), takes},
        {"a braced UUID",
         snapshotWith(R"("id":"{00000000-0000-4000-8000-000000000001}",)" + kProjectIds +
                      R"(,"kind":"comment","coordSpace":"canvas","anchors":[],"updatedAt":1,"version":1)"),
         takes},
        {"bad Base64", snapshotWith(minimalWith(R"("inkData":"a*b=")")), takes},
        {"Base64 beyond ASCII", snapshotWith(minimalWith("\"inkData\":\"\xc3\xa9\"")), takes},
        {"a number with a leading zero", withVersion("01"), takes},
        {"a number starting with a point", withVersion(".5"), takes},
        {"a number with a plus sign", withVersion("+1"), takes},
        {"a lone minus", withVersion("-"), takes},
        {"an exponent without digits", withVersion("1e"), takes},
        {"hex digits", withVersion("0x10"), takes},
        {"NaN", withVersion("NaN"), takes},
        {"an overlong UTF-8 form", withText("\"\xc0\xaf\""), takes},
        {"a UTF-8 surrogate", withText("\"\xed\xa0\x80\""), takes},
        {"UTF-8 beyond U+10FFFF", withText("\"\xf4\x90\x80\x80\""), takes},
        {"a cut UTF-8 sequence", withText("\"\xe0\xa4\""), takes},
        {"a short \\u escape", withText(R"("\u12")"), takes},
        {"a \\u escape with no hex", withText(R"("\u12g4")"), takes},
        {"an unterminated text", withText(R"("abc)"), takes},
        {"nesting too deep for anyone", snapshotWith(minimalWith(R"("x":)" + nested(5000))), takes},
        // Left to the general reader, which decides.
        {"a number with a bare point", withVersion("1."), declines},
        {"a bare point before an exponent", withQuad("1.e5"), declines},
        {"a byte order mark", "\xef\xbb\xbf" + snapshotWith(kMinimal), declines},
        {"an unknown escape", withText(R"("\x")"), declines},
        {"a raw control character", withText("\"a\x01\""), declines},
        {"a key given twice", snapshotWith(minimalWith(R"("version":2)")), declines},
        {"a key given twice, the first bad", snapshotWith(R"("version":"x",)" + kMinimal), declines},
        {"an escaped key", snapshotWith(minimalWith(R"("\u0074ext":"t")")), declines},
        {"an escaped enumeration", withKind(R"("\u0063omment")"), declines},
        {"deep nesting", snapshotWith(minimalWith(R"("x":)" + nested(500))), declines},
    };
    // For cases under "Refused alike" the general reader refuses, so their takes verdict turns
    // into declines and only agreement is checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case marked "takes" that the general reader refuses must be declined by the direct one.
        const bool generalTakes = bool(generalSnapshot(c.text));
        expectSameDecoding(c.text,
                           c.direct == Direct::Takes && generalTakes ? Direct::Takes : Direct::Declines);
    }
}

// A U+FEFF in a text is text wherever it is: first, after an escape, alone, or escaped itself. Both
// readers, and a journal record, give it back.
TEST(WorkspaceJsonReader, KeepsEveryUFeffOfAText) {
    // A single U+FEFF, set before, after or between escapes below; as raw UTF-8 it is the bytes EF
    // BB BF.
    const QString bom(QChar(0xfeff));
    const struct {
        QByteArray quoted;
        QString text;
    } cases[] = {
        {"\"\xef\xbb\xbfnote\"", bom + "note"},
        {"\"\xef\xbb\xbf\xef\xbb\xbfnote\"", bom + bom + "note"},
        {"\"\xef\xbb\xbf\"", bom},
        {"\"a\xef\xbb\xbf\"", "a" + bom},
        {"\"\\\"\xef\xbb\xbf\"", "\"" + bom},
        {"\"\\\\\xef\xbb\xbf\"", "\\" + bom},
        {"\"\\n\xef\xbb\xbfx\"", "\n" + bom + "x"},
        {"\"\\t\xef\xbb\xbf\"", "\t" + bom},
        {"\"\\u0001\xef\xbb\xbf\"", QChar(1) + bom},
        {"\"\xef\xbb\xbf\\n\"", bom + "\n"},
        {"\"\\ufeffnote\"", bom + "note"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted.toStdString());
        // Each piece goes in as the object's text member of the minimal snapshot.
        const QByteArray json = withText(c.quoted);
        const auto direct = WorkspaceJsonReader::snapshot(json);
        ASSERT_TRUE(direct);
        EXPECT_EQ(direct->objects.value(0).text, c.text);
        const auto general = generalSnapshot(json);
        ASSERT_TRUE(general);
        EXPECT_EQ(general->objects.value(0).text, c.text);

        // The same text inside a journal record: one entity whose object carries the text, and an
        // empty outbox.
        const QByteArray record = R"({"entities":[{"id":)" + kUuid1 + R"(,"object":{)" +
                                  minimalWith(R"("text":)" + c.quoted) + R"(}}],"outbox":[]})";
        // The direct record reader is compared with WorkspaceJournal::decodeRecordJson, the
        // general one for records.
        const auto directRecord = WorkspaceJsonReader::delta(record);
        ASSERT_TRUE(directRecord);
        EXPECT_EQ(directRecord->entities.value(0).object->text, c.text);
        const auto generalRecord = WorkspaceJournal::decodeRecordJson(record);
        ASSERT_TRUE(generalRecord);
        EXPECT_EQ(generalRecord->entities.value(0).object->text, c.text);
    }
}

// Texts are passed over eight bytes at a time and encoded ink decoded by a quicker path for what a
// writer gives: each byte that ends a plain run, at every place in a word, and Base64 of every
// form, read as the general reader reads them.
TEST(WorkspaceJsonReader, ReadsTextsAndEncodedBytesAtEveryPlaceAsTheGeneralReaderDoes) {
    const struct {
        const char* name;
        // Each piece must take the reader out of its plain-byte run and then back into it.
        QByteArray piece; // put in a text at every place of the first three words
        Direct direct;
    } pieces[] = {
        {"nothing", "", Direct::Takes},
        {"an escaped quote", R"(\")", Direct::Takes},
        {"an escaped backslash", R"(\\)", Direct::Takes},
        {"a \\u escape", R"(\u00e9)", Direct::Takes},
        {"two-byte UTF-8", "\xc3\xa9", Direct::Takes},
        {"four-byte UTF-8", "\xf0\x9f\x98\x80", Direct::Takes},
        {"DEL, plain ASCII", "\x7f", Direct::Takes},
        {"a space, the least plain byte", " ", Direct::Takes},
        {"a cut UTF-8 sequence", "\xe0\xa4", Direct::Takes},
        {"a lone continuation byte", "\x80", Direct::Takes},
        {"a raw control character", "\x1f", Direct::Declines},
        {"a raw line feed", "\n", Direct::Declines},
    };
    for (const auto& p : pieces)
        for (int at = 0; at <= 24; ++at) {
            SCOPED_TRACE(std::string(p.name) + " after " + std::to_string(at) + " bytes");
            // The tail of 24 - at % 8 bytes leaves at least 17 plain bytes after the piece. For
            // example, at = 13 gives 13 x's, the piece and 19 y's.
            const QByteArray text = QByteArray(at, 'x') + p.piece + QByteArray(24 - at % 8, 'y');
            const QByteArray json = withText('"' + text + '"');
            // The verdict also needs the general reader to take the text, so the cut UTF-8 and
            // lone continuation pieces count as agreement when both refuse.
            expectSameDecoding(json, p.direct == Direct::Takes && generalSnapshot(json) ? Direct::Takes
                                                                                        : Direct::Declines);
        }

    QList<QByteArray> encodings;
    // Sizes 0 to 13 cover each length mod 3 several times, so encodings with no padding, one pad
    // and two pads all appear.
    for (int size = 0; size <= 13; ++size) {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes += char(i * 37 + size * 11 + 0x80); // varied bytes, high ones too
        encodings.append(bytes.toBase64());
    }
    encodings += {
        "QR==",     "QUJ=",  // bits set that the padding drops
        "QQ",       "QUI",   // no padding
        "QQ=",      "QQ===", // too little or too much of it
        "QQ==QUJD", "Q=Q=",  // padding inside
        "====",     "A===",  "QUJD RUZH", "QUJD-_==", "QUJDREVG\xc3\xa9", "QUJD*EVG",
    };
    // Each encoding goes into inkData unescaped; the direct reader is held to the general verdict
    // whether that takes or refuses it.
    for (const QByteArray& encoded : encodings) {
        SCOPED_TRACE("inkData \"" + encoded.toStdString() + '"');
        const QByteArray json = snapshotWith(minimalWith(R"("inkData":")" + encoded + '"'));
        expectSameDecoding(json, generalSnapshot(json) ? Direct::Takes : Direct::Declines);
    }
    // An escape in encoded bytes is left to the general reader.
    expectSameDecoding(snapshotWith(minimalWith(R"("inkData":"QUJD\/Rk")")), Direct::Declines);
}

// ---- journal records ------------------------------------------------------------------------------

void expectSameRecord(const QByteArray& json, Direct expected) {
    // Unlike snapshots, records have no load path to compare here. Only the direct verdict and,
    // when it takes, equality with the general value are checked.
    const auto general = WorkspaceJournal::decodeRecordJson(json);
    const auto direct = WorkspaceJsonReader::delta(json);
    EXPECT_EQ(bool(direct), expected == Direct::Takes);
    if (direct) {
        ASSERT_TRUE(general) << "the direct reader took a record the general one refuses";
        EXPECT_EQ(*direct, *general);
    }
}

TEST(WorkspaceJsonReader, ReadsJournalRecordsAsTheGeneralReaderDoes) {
    WorkspaceSnapshot s = everyField();
    SnapshotDelta written;
    // Every object of everyField becomes an entity keyed by its own id, followed by one link and
    // one tombstone.
    for (const auto& o : s.objects)
        written.entities.append(EntityRecord{.id = o.id, .object = o});
    written.entities.append(EntityRecord{.id = s.links[0].id, .link = s.links[0]});
    written.entities.append(EntityRecord{.id = fx::id(30), .tombstone = fx::t(1)});
    written.outbox = {OutboxRecord{.entityId = s.objects[5].id, .change = Change::upsertOf(s.objects[5])},
                      OutboxRecord{.entityId = s.links[0].id, .change = Change::upsertOf(s.links[0])},
                      OutboxRecord{.entityId = fx::id(30), .change = s.outbox[2]},
                      OutboxRecord{.entityId = fx::id(31)}};
    written.cursor = 77;
    const auto line = WorkspaceJournal::encodeRecord(written);
    ASSERT_TRUE(line);
    // Drops the first nine bytes and the last one of the encoded line, leaving the text the
    // readers are given.
    const QByteArray json = line->sliced(9).chopped(1);
    // The direct reader must return exactly the record that was written, before any comparison
    // with the general reader.
    ASSERT_EQ(WorkspaceJsonReader::delta(json), written);

    const QByteArray id1 = kUuid1;
    const QByteArray object1 = "{" + kMinimal + "}";
    const auto takes = Direct::Takes;
    const auto declines = Direct::Declines;
    const struct {
        const char* name;
        QByteArray json;
        Direct direct;
    } cases[] = {
        {"written", json, takes},
        {"empty lists", R"({"entities":[],"outbox":[]})", takes},
        {"unknown keys", R"({"entities":[{"id":)" + id1 + R"(,"x":[1]}],"outbox":[],"y":{}})", takes},
        {"upsert named",
         R"({"entities":[{"id":)" + id1 + R"(,"object":)" + object1 + R"(}],"outbox":[{"entityId":)" + id1 +
             R"(,"change":"upsert"}]})",
         takes},
        {"outbox before entities",
         R"({"outbox":[{"entityId":)" + id1 + R"(,"change":"upsert"}],"entities":[{"id":)" + id1 +
             R"(,"object":)" + object1 + R"(}]})",
         takes},
        {"the id given twice, the last wins",
         R"({"entities":[{"id":)" + id1 + R"(,"tombstone":1},{"id":)" + id1 + R"(,"object":)" + object1 +
             R"(}],"outbox":[{"entityId":)" + id1 + R"(,"change":"upsert"}]})",
         takes},
        // Refused alike.
        {"upsert named with no value",
         R"({"entities":[{"id":)" + id1 + R"(,"tombstone":1}],"outbox":[{"entityId":)" + id1 +
             R"(,"change":"upsert"}]})",
         takes},
        {"upsert named for no entity",
         R"({"entities":[],"outbox":[{"entityId":)" + id1 + R"(,"change":"upsert"}]})", takes},
        {"another text as the change",
         R"({"entities":[],"outbox":[{"entityId":)" + id1 + R"(,"change":"delete"}]})", takes},
        {"a null change", R"({"entities":[],"outbox":[{"entityId":)" + id1 + R"(,"change":null}]})", takes},
        {"a null object", R"({"entities":[{"id":)" + id1 + R"(,"object":null}],"outbox":[]})", takes},
        {"a null cursor", R"({"entities":[],"outbox":[],"cursor":null})", takes},
        {"an object of another id",
         R"({"entities":[{"id":"00000000-0000-4000-8000-000000000002","object":)" + object1 +
             R"(}],"outbox":[]})",
         takes},
        {"no outbox", R"({"entities":[]})", takes},
        {"an entity without id", R"({"entities":[{"tombstone":1}],"outbox":[]})", takes},
        {"an entity that is no object", R"({"entities":[1],"outbox":[]})", takes},
        {"cut short", json.chopped(1), takes},
        // Left to the general reader.
        {"a key given twice", R"({"entities":[],"outbox":[],"outbox":[]})", declines},
        {"an escaped upsert",
         R"({"entities":[{"id":)" + id1 + R"(,"object":)" + object1 + R"(}],"outbox":[{"entityId":)" + id1 +
             R"(,"change":"\u0075psert"}]})",
         declines},
    };
    // As with snapshots, a takes case that the general reader refuses is expected to be declined
    // by the direct one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool generalTakes = bool(WorkspaceJournal::decodeRecordJson(c.json));
        expectSameRecord(c.json,
                         c.direct == Direct::Takes && generalTakes ? Direct::Takes : Direct::Declines);
    }
}

} // namespace

// Null means absent for a record's optional field, but a journal record's own members (an entity's
// object, link and tombstone, an outbox entry's change, the cursor) must hold their value when they are
// there: both readers refuse null in them.
TEST(WorkspaceJsonReader, NullIsAbsentOnlyWhereTheRecordSaysSo) {
    // The quoted id and minimal object text from the anonymous namespace, used to build records
    // below.
    const QByteArray id = kUuid1;
    const QByteArray object = "{" + kMinimal + "}";
    // The same object with two optional members given as null, which both readers must take as
    // absent.
    const QByteArray objectWithNulls = "{" + kMinimal + R"(,"color":null,"deletedAt":null})";
    const struct {
        const char* name;
        QByteArray json;
        bool taken;
    } cases[] = {
        {"nulls in the object",
         R"({"entities":[{"id":)" + id + R"(,"object":)" + objectWithNulls + R"(}],"outbox":[]})", true},
        {"a null object", R"({"entities":[{"id":)" + id + R"(,"object":null}],"outbox":[]})", false},
        {"a null link", R"({"entities":[{"id":)" + id + R"(,"link":null}],"outbox":[]})", false},
        {"a null tombstone", R"({"entities":[{"id":)" + id + R"(,"tombstone":null}],"outbox":[]})", false},
        {"a null change", R"({"entities":[],"outbox":[{"entityId":)" + id + R"(,"change":null}]})", false},
        {"a null cursor", R"({"entities":[],"outbox":[],"cursor":null})", false},
    };
    // Unlike the other tables, each case states outright whether both readers take it, so each
    // null is checked against each reader on its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto direct = WorkspaceJsonReader::delta(c.json);
        const auto general = WorkspaceJournal::decodeRecordJson(c.json);
        EXPECT_EQ(bool(direct), c.taken);
        EXPECT_EQ(bool(general), c.taken);
        if (direct && general)
            EXPECT_EQ(*direct, *general);
    }
    // Reading nulls for optional object members must give the same record as leaving those members
    // out.
    const auto read = WorkspaceJsonReader::delta(R"({"entities":[{"id":)" + id + R"(,"object":)" +
                                                 objectWithNulls + R"(}],"outbox":[]})");
    ASSERT_TRUE(read);
    // A null colour reads as an empty optional, not as an empty string.
    EXPECT_EQ(read->entities[0].object->color, std::nullopt);
    EXPECT_EQ(*read, *WorkspaceJsonReader::delta(R"({"entities":[{"id":)" + id + R"(,"object":)" + object +
                                                 R"(}],"outbox":[]})"));
}
