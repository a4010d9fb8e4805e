/*
 * Checks the JSON form of workspace records: which keys toJson writes for objects, links and
 * changes, how dates, UUIDs, byte arrays and quads are spelled, and that each record decodes back
 * to an equal value in both DateCoding forms. Small Patch helpers edit a known good encoding, so
 * each strict-decoding case changes one key and nothing else. A failure is then checked by the key
 * path that begins the error description, such as "anchors[0].quads[0][1]". The last tests cover
 * the full signed 64-bit integer range and findNonFiniteNumber, which names the path of a value
 * JSON cannot hold.
 */
#include "sync/workspace/WorkspaceJson.h"

#include "WorkspaceFixtures.h"

#include <QJsonDocument>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Patch = std::function<void(QJsonObject&)>;

// Key lists are sorted before comparing because the tests assert which keys exist, not their
// order.
QStringList sortedKeys(const QJsonObject& o) {
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

// Sets the optional members of an object and gives it two anchors. The first anchor is filled in,
// and the second holds only its document, so the encoding shows what an anchor writes when its
// optionals are absent.
WorkspaceObject fullObject() {
    WorkspaceObject o = fx::object(1, fx::t(10, 250));
    o.kind = WorkspaceObjectKind::ink;
    o.color = QStringLiteral("#FFD60A");
    o.inkData = QByteArray("\x00\xff ink", 6);
    o.richText = QByteArray("{\\rtf1 \\b x}");
    o.deletedAt = fx::t(12, 1);
    o.version = 9;
    o.anchors = {WorkspaceAnchor{.documentId = fx::id(7),
                                 .pageId = fx::id(8),
                                 .pageIndex = 2,
                                 .quads = {WorkspaceAnchor::quad(QRectF(10.5, 20, 30, 5))},
                                 .quoteExact = QStringLiteral("quote"),
                                 .label = QStringLiteral("see")},
                 WorkspaceAnchor{.documentId = fx::id(7)}};
    return o;
}

// Applies the patch to a copy, so the shared base encoding stays untouched for the next case.
QJsonValue withPatch(const QJsonObject& base, const Patch& patch) {
    QJsonObject copy = base;
    patch(copy);
    return copy;
}

// set, drop and inFirstAnchor return patches that capture key and value by copy, so they can be
// stored in case tables and run later.
Patch set(const QString& key, QJsonValue value) {
    return [=](QJsonObject& o) {
        o.insert(key, value);
    };
}
Patch drop(const QString& key) {
    return [=](QJsonObject& o) {
        o.remove(key);
    };
}
// Arrays and objects taken from QJsonObject::value are copies. The edited first anchor is
// therefore put back into the array and the array back into the object; without these two writes
// the patch would change nothing. The object must already hold an anchors array with at least one
// element.
Patch inFirstAnchor(const QString& key, QJsonValue value) {
    return [=](QJsonObject& o) {
        QJsonArray anchors = o.value(u"anchors").toArray();
        QJsonObject first = anchors.at(0).toObject();
        first.insert(key, value);
        anchors.replace(0, first);
        o.insert(QStringLiteral("anchors"), anchors);
    };
}

// The bare object sets only required members. Its encoding still has "anchors", so an empty anchor
// list is written rather than left out.
TEST(WorkspaceJson, EncodingWritesRequiredKeysAndOnlyPresentOptionals) {
    const WorkspaceObject bare{.id = fx::id(1),
                               .projectId = fx::id(2),
                               .spaceId = fx::id(3),
                               .kind = WorkspaceObjectKind::highlight,
                               .coordSpace = CoordSpace::document,
                               .updatedAt = fx::t(1),
                               .version = 1};
    // Key sets must not depend on the date form, so both codings run the same checks.
    for (DateCoding dates : {DateCoding::SecondsSince2001, DateCoding::Iso8601Seconds}) {
        EXPECT_EQ(sortedKeys(toJson(bare, dates)),
                  (QStringList{"anchors", "coordSpace", "id", "kind", "projectId", "spaceId", "updatedAt",
                               "version"}));
        const QJsonObject full = toJson(fullObject(), dates);
        // Eight required keys plus the six optional ones that fullObject leaves set.
        EXPECT_EQ(full.size(), 14);
        // The second anchor has only a document, yet pageIndex and quads are still written;
        // pageId, quoteExact and label are left out when absent.
        EXPECT_EQ(sortedKeys(full.value(u"anchors").toArray().at(1).toObject()),
                  (QStringList{"documentId", "pageIndex", "quads"}));
        EXPECT_EQ(sortedKeys(toJson(Change::upsertOf(bare), dates)),
                  (QStringList{"at", "entityId", "entityType", "object", "op"}));
        // A deletion carries no payload, so "object" is absent, unlike in the upsert above.
        EXPECT_EQ(sortedKeys(toJson(Change::deletion(SyncEntityType::link, fx::id(1), fx::t(1)), dates)),
                  (QStringList{"at", "entityId", "entityType", "op"}));
        EXPECT_EQ(sortedKeys(toJson(fx::link(1, fx::t(1)), dates)),
                  (QStringList{"dstObjectId", "id", "kind", "projectId", "spaceId", "srcObjectId",
                               "updatedAt", "version"}));
    }
    const QJsonObject json = toJson(fullObject(), DateCoding::SecondsSince2001);
    // UUIDs are written as uppercase hex without braces, and toJson spells them exactly as
    // uuidText does; the uuidText check shows a braced lowercase input coming out in that form.
    EXPECT_EQ(json.value(u"id").toString(), QStringLiteral("00000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(toJson(bare, DateCoding::SecondsSince2001).value(u"projectId").toString(), uuidText(fx::id(2)));
    EXPECT_EQ(uuidText(QUuid(QStringLiteral("{6f1c2d3e-4a5b-4c6d-8e7f-aabbccddeeff}"))),
              QStringLiteral("6F1C2D3E-4A5B-4C6D-8E7F-AABBCCDDEEFF"));
    // The six raw bytes, a zero and a 0xff among them, are written as Base64 text.
    EXPECT_EQ(json.value(u"inkData").toString(), QStringLiteral("AP8gaW5r"));
    EXPECT_EQ(json.value(u"kind").toString(), QStringLiteral("ink"));
    // A link's kind is written from its own enumeration, not from the object kinds.
    EXPECT_EQ(toJson(fx::link(1, fx::t(1)), DateCoding::SecondsSince2001).value(u"kind").toString(),
              QStringLiteral("mindmap"));
    // QRectF(10.5, 20, 30, 5) spans x from 10.5 to 40.5 and y from 20 to 25. Its quad is written
    // as one flat array of eight numbers, with the corners in the order (10.5, 25), (40.5, 25),
    // (10.5, 20), (40.5, 20).
    EXPECT_EQ(json.value(u"anchors").toArray().at(0).toObject().value(u"quads"),
              QJsonArray({QJsonArray{10.5, 25, 40.5, 25, 10.5, 20, 40.5, 20}}));
}

TEST(WorkspaceJson, RecordsRoundTripInBothDateCodings) {
    WorkspaceObject object = fullObject();
    WorkspaceLink link = fx::link(3, fx::t(4, 999));
    link.kind = WorkspaceLinkKind::inkLink;
    link.deletedAt = fx::t(5);
    Change change = Change::upsertOf(object);
    change.seq = 42;
    const Change linkChange = Change::upsertOf(link);

    // Goes through compact JSON text and not only a QJsonObject, so values must survive both
    // printing and parsing. decode is passed in so the same lambda serves objects, links and
    // changes.
    const auto roundTrip = [](const auto& value, DateCoding dates, auto decode) {
        const QByteArray text = QJsonDocument(toJson(value, dates)).toJson(QJsonDocument::Compact);
        return decode(QJsonDocument::fromJson(text).object(), dates);
    };
    auto o = roundTrip(object, DateCoding::SecondsSince2001, decodeWorkspaceObject);
    // The error text is printed so a failed round trip shows which key path broke.
    ASSERT_TRUE(o) << o.error().description.toStdString();
    EXPECT_EQ(*o, object);
    auto l = roundTrip(link, DateCoding::SecondsSince2001, decodeWorkspaceLink);
    ASSERT_TRUE(l);
    EXPECT_EQ(*l, link);
    auto c = roundTrip(change, DateCoding::SecondsSince2001, decodeChange);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, change);
    // A link upsert is checked too, so decodeChange must handle both payload types.
    auto lc = roundTrip(linkChange, DateCoding::SecondsSince2001, decodeChange);
    ASSERT_TRUE(lc);
    EXPECT_EQ(*lc, linkChange);

    // The endpoint's form keeps whole seconds only: the fraction is dropped, never rounded up.
    auto iso = roundTrip(change, DateCoding::Iso8601Seconds, decodeChange);
    ASSERT_TRUE(iso) << iso.error().description.toStdString();
    Change expected = change;
    // Each time loses its sub-second part: fx::t(10, 250) becomes fx::t(10) and fx::t(12, 1)
    // becomes fx::t(12). The change's time and the object's times are truncated alike.
    expected.at = fx::t(10);
    expected.object->updatedAt = fx::t(10);
    expected.object->deletedAt = fx::t(12);
    EXPECT_EQ(*iso, expected);
}

TEST(WorkspaceJson, DatesInEachCoding) {
    // Seconds are counted from 2001-01-01 00:00 UTC, so this reference encodes as zero.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(toJson(reference.addMSecs(1500), DateCoding::SecondsSince2001).toDouble(), 1.5);
    // A time before the reference is negative: 250 ms earlier gives -0.25.
    EXPECT_EQ(toJson(reference.addMSecs(-250), DateCoding::SecondsSince2001).toDouble(), -0.25);
    // 30.999 seconds is written as 30, not 31.
    EXPECT_EQ(
        toJson(QDateTime(QDate(2025, 3, 1), QTime(10, 15, 30, 999), Qt::UTC), DateCoding::Iso8601Seconds),
        QJsonValue(QStringLiteral("2025-03-01T10:15:30Z")));
    // Half a second before 1970 also drops its fraction and gives 59, so the ISO form does not
    // move into the next second on either side of the epoch.
    EXPECT_EQ(
        toJson(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC), DateCoding::Iso8601Seconds),
        QJsonValue(QStringLiteral("1969-12-31T23:59:59Z")));

    // Every millisecond survives the seconds form through text.
    for (qint64 ms : {qint64(0), qint64(1), qint64(-1), qint64(789'123'456'789), qint64(-31'000'000'001),
                      qint64(999'999'999'999)}) {
        // The values include times far before and after the reference, so the seconds written as a
        // double must still keep every millisecond once printed as text. Each value is wrapped in
        // an array because a QJsonDocument holds only an array or an object.
        const QDateTime time = reference.addMSecs(ms);
        const QByteArray text =
            QJsonDocument(QJsonArray{toJson(time, DateCoding::SecondsSince2001)}).toJson();
        auto back = decodeDate(QJsonDocument::fromJson(text).array().at(0), DateCoding::SecondsSince2001);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toMSecsSinceEpoch(), time.toMSecsSinceEpoch()) << ms;
    }

    // expected is empty where decoding must fail.
    struct Case {
        QJsonValue value;
        DateCoding dates;
        std::optional<QDateTime> expected;
    };
    const QDateTime morning(QDate(2025, 3, 1), QTime(10, 15, 30), Qt::UTC);
    // ISO text needs an explicit zone, the 'T' separator, whole seconds and a real calendar date.
    // An offset is accepted and converted, so 15:45:30+05:30 equals 10:15:30Z. Each coding rejects
    // the other's JSON type, null is rejected, and 1e300 seconds fails.
    const std::vector<Case> cases = {
        {QStringLiteral("2025-03-01T10:15:30Z"), DateCoding::Iso8601Seconds, morning},
        {QStringLiteral("2025-03-01T15:45:30+05:30"), DateCoding::Iso8601Seconds, morning},
        {QStringLiteral("2025-03-01T10:15:30.5Z"), DateCoding::Iso8601Seconds, std::nullopt},
        {QStringLiteral("2025-03-01T10:15:30"), DateCoding::Iso8601Seconds, std::nullopt},
        {QStringLiteral("2025-02-30T10:15:30Z"), DateCoding::Iso8601Seconds, std::nullopt},
        {QStringLiteral("2025-03-01 10:15:30Z"), DateCoding::Iso8601Seconds, std::nullopt},
        {1.0, DateCoding::Iso8601Seconds, std::nullopt},
        {QStringLiteral("1.5"), DateCoding::SecondsSince2001, std::nullopt},
        {QJsonValue(), DateCoding::SecondsSince2001, std::nullopt},
        {1e300, DateCoding::SecondsSince2001, std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = decodeDate(c.value, c.dates);
        EXPECT_EQ(decoded.hasValue(), c.expected.has_value())
            << QJsonDocument(QJsonArray{c.value}).toJson().toStdString();
        // Values are compared only when both sides decoded; a mismatch in success alone is already
        // reported above.
        if (decoded && c.expected) {
            EXPECT_EQ(*decoded, *c.expected);
        }
    }
}

TEST(WorkspaceJson, ObjectDecodingIsStrict) {
    const QJsonObject base = toJson(fullObject(), DateCoding::SecondsSince2001);
    struct Case {
        const char* name;
        Patch patch;
        const char* failurePath; // nullptr: decodes
    };
    // Unknown keys are ignored and enum names are case-sensitive. Optional members may be missing
    // or null. Integers may be whole-valued doubles like 2.0, but not text, fractions or values
    // beyond 64 bits. UUIDs may be lowercase, but not braced or short. A quad list may be empty or
    // shorter than eight numbers.
    const std::vector<Case> cases = {
        {"unchanged", [](QJsonObject&) {}, nullptr},
        {"unknown key", set("colour", QStringLiteral("red")), nullptr},
        {"kind with a capital", set("kind", QStringLiteral("Highlight")), "kind"},
        {"kind of another enumeration", set("kind", QStringLiteral("canvas")), "kind"},
        {"no anchors", drop("anchors"), "anchors"},
        {"no version", drop("version"), "version"},
        {"null id", set("id", QJsonValue()), "id"},
        {"fractional version", set("version", 1.5), "version"},
        {"version as text", set("version", QStringLiteral("1")), "version"},
        {"version beyond 64 bits", set("version", 1e19), "version"},
        {"version as 2.0", set("version", 2.0), nullptr},
        {"null canvas", set("canvas", QJsonValue()), nullptr},
        {"no canvas", drop("canvas"), nullptr},
        {"canvas as array", set("canvas", QJsonArray{1, 2, 3, 4}), "canvas"},
        {"canvas without height", set("canvas", QJsonObject{{"x", 1}, {"y", 2}, {"width", 3}}),
         "canvas.height"},
        {"colour as number", set("color", 5), "color"},
        {"null deletedAt", set("deletedAt", QJsonValue()), nullptr},
        {"lower-case UUID", set("spaceId", QStringLiteral("6f1c2d3e-4a5b-4c6d-8e7f-112233445566")), nullptr},
        {"braced UUID", set("spaceId", QStringLiteral("{6F1C2D3E-4A5B-4C6D-8E7F-112233445566}")), "spaceId"},
        {"short UUID", set("spaceId", QStringLiteral("6F1C2D3E-4A5B-4C6D-8E7F-11223344556")), "spaceId"},
        {"bad Base64", set("inkData", QStringLiteral("a*b=")), "inkData"},
        {"Base64 as number", set("richText", 12), "richText"},
        {"page index as text", inFirstAnchor("pageIndex", QStringLiteral("0")), "anchors[0].pageIndex"},
        {"quad holding text", inFirstAnchor("quads", QJsonArray{QJsonArray{1, QStringLiteral("2")}}),
         "anchors[0].quads[0][1]"},
        {"empty quads", inFirstAnchor("quads", QJsonArray{}), nullptr},
        {"short quad list", inFirstAnchor("quads", QJsonArray{QJsonArray{1, 2, 3, 4, 5, 6}}), nullptr},
        {"null label", inFirstAnchor("label", QJsonValue()), nullptr},
        {"anchor without document",
         [](QJsonObject& o) {
             o.insert(QStringLiteral("anchors"),
                      QJsonArray{QJsonObject{{"pageIndex", 0}, {"quads", QJsonArray{}}}});
         },
         "anchors[0].documentId"},
        {"updatedAt as ISO text", set("updatedAt", QStringLiteral("2025-03-01T10:15:30Z")), "updatedAt"},
    };
    for (const auto& c : cases) {
        auto decoded = decodeWorkspaceObject(withPatch(base, c.patch), DateCoding::SecondsSince2001);
        // A null failurePath means the patched object must decode; if it does not, its error text
        // is printed.
        if (!c.failurePath) {
            EXPECT_TRUE(decoded) << c.name << ": "
                                 << (decoded ? "" : decoded.error().description.toStdString());
            continue;
        }
        ASSERT_FALSE(decoded) << c.name;
        // The description must start with the key path and a colon, so a nested failure names its
        // exact element, such as anchors[0].pageIndex.
        EXPECT_TRUE(decoded.error().description.startsWith(QLatin1String(c.failurePath) + u':'))
            << c.name << ": " << decoded.error().description.toStdString();
    }
    // Anything but a JSON object at the top fails.
    EXPECT_FALSE(decodeWorkspaceObject(QJsonArray{}, DateCoding::SecondsSince2001));
    auto nullCanvas =
        decodeWorkspaceObject(withPatch(base, set("canvas", QJsonValue())), DateCoding::SecondsSince2001);
    ASSERT_TRUE(nullCanvas);
    // A null canvas decodes to no canvas, not to a zero rectangle.
    EXPECT_EQ(nullCanvas->canvas, std::nullopt);
    auto lowerCase = decodeWorkspaceObject(
        withPatch(base, set("spaceId", QStringLiteral("6f1c2d3e-4a5b-4c6d-8e7f-112233445566"))),
        DateCoding::SecondsSince2001);
    ASSERT_TRUE(lowerCase);
    // The lowercase hex parses to the same QUuid as fx::kProject.
    EXPECT_EQ(lowerCase->spaceId, fx::kProject);
}

TEST(WorkspaceJson, LinkAndChangeDecodingIsStrict) {
    // Link kinds are spelled in snake case: "ink_link" decodes, but "inkLink" does not.
    const QJsonObject link = toJson(fx::link(1, fx::t(1)), DateCoding::Iso8601Seconds);
    auto inkLink = decodeWorkspaceLink(withPatch(link, set("kind", QStringLiteral("ink_link"))),
                                       DateCoding::Iso8601Seconds);
    ASSERT_TRUE(inkLink);
    EXPECT_EQ(inkLink->kind, WorkspaceLinkKind::inkLink);
    EXPECT_FALSE(decodeWorkspaceLink(withPatch(link, set("kind", QStringLiteral("inkLink"))),
                                     DateCoding::Iso8601Seconds));
    // dstObjectId is required.
    EXPECT_FALSE(decodeWorkspaceLink(withPatch(link, drop("dstObjectId")), DateCoding::Iso8601Seconds));

    const QJsonObject change = toJson(Change::upsertOf(fx::object(1, fx::t(1))), DateCoding::Iso8601Seconds);
    struct Case {
        const char* name;
        Patch patch;
        const char* failurePath;
    };
    // In this coding, at must be whole-second ISO text. seq may be null but not text, and an
    // upsert with no "object" still decodes. Errors inside a payload are prefixed by its key,
    // "object." or "link.", and a "link" key is decoded even on an object change.
    const std::vector<Case> cases = {
        {"op remove", set("op", QStringLiteral("remove")), "op"},
        {"entity type with a capital", set("entityType", QStringLiteral("Object")), "entityType"},
        {"no at", drop("at"), "at"},
        {"at with a fraction", set("at", QStringLiteral("2026-03-01T10:00:01.250Z")), "at"},
        {"seq as text", set("seq", QStringLiteral("42")), "seq"},
        {"seq null", set("seq", QJsonValue()), nullptr},
        {"upsert without payload", drop("object"), nullptr},
        {"failing payload",
         [](QJsonObject& o) {
             QJsonObject payload = o.value(u"object").toObject();
             payload.insert(QStringLiteral("kind"), QStringLiteral("Note"));
             o.insert(QStringLiteral("object"), payload);
         },
         "object.kind"},
        {"link payload of the wrong shape", set("link", QJsonObject{{"id", 1}}), "link.id"},
    };
    for (const auto& c : cases) {
        auto decoded = decodeChange(withPatch(change, c.patch), DateCoding::Iso8601Seconds);
        if (!c.failurePath) {
            EXPECT_TRUE(decoded) << c.name;
            continue;
        }
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_TRUE(decoded.error().description.startsWith(QLatin1String(c.failurePath) + u':'))
            << c.name << ": " << decoded.error().description.toStdString();
    }
    // A numeric seq is kept, and a null one gives no seq.
    auto withSeq = decodeChange(withPatch(change, set("seq", 42)), DateCoding::Iso8601Seconds);
    ASSERT_TRUE(withSeq);
    EXPECT_EQ(withSeq->seq, 42);
    EXPECT_EQ(decodeChange(withPatch(change, set("seq", QJsonValue())), DateCoding::Iso8601Seconds)->seq,
              std::nullopt);

    // One bad element fails the whole list, and the description says which.
    const QJsonArray list{change, withPatch(change, set("op", QStringLiteral("remove")))};
    // An element's errors are prefixed by its index, so the second change fails at "[1].op".
    auto decoded = decodeChanges(list, DateCoding::Iso8601Seconds);
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(decoded.error().description.startsWith(u"[1].op:"))
        << decoded.error().description.toStdString();
    // A list of good changes decodes to all of its elements, duplicates included.
    EXPECT_EQ(decodeChanges(QJsonArray{change, change}, DateCoding::Iso8601Seconds)->size(), 2);
}

TEST(WorkspaceJson, IntegersUseTheWholeSignedRange) {
    // The integers are read from text so they keep full precision. 9007199254740993 is 2^53 + 1,
    // which a double cannot hold exactly, so it must come back unchanged.
    const QJsonDocument doc =
        QJsonDocument::fromJson("[9223372036854775807, -9223372036854775808, 9007199254740993]");
    EXPECT_EQ(*decodeInt64(doc.array().at(0)), std::numeric_limits<qint64>::max());
    EXPECT_EQ(*decodeInt64(doc.array().at(1)), std::numeric_limits<qint64>::min());
    EXPECT_EQ(*decodeInt64(doc.array().at(2)), 9007199254740993LL);
    // 9223372036854775808 is one past the qint64 maximum, and decoding it fails.
    EXPECT_FALSE(decodeInt64(QJsonDocument::fromJson("[9223372036854775808]").array().at(0)));
    // Text holding digits is not accepted as an integer.
    EXPECT_FALSE(decodeInt64(QStringLiteral("42")));
}

TEST(WorkspaceJson, NonFiniteNumbersAreFoundBeforeWriting) {
    WorkspaceObject object = fullObject();
    // An unaltered object has no non-finite number, so the result is nullopt.
    EXPECT_EQ(findNonFiniteNumber(toJson(object, DateCoding::SecondsSince2001)), std::nullopt);
    // Puts infinity in the fourth number of the first quad. The reported path uses the same
    // bracketed indexes as the decoders' error paths.
    object.anchors[0].quads[0][3] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(findNonFiniteNumber(toJson(object, DateCoding::SecondsSince2001)),
              QStringLiteral("anchors[0].quads[0][3]"));
    object = fullObject();
    // A NaN in the canvas of a change payload is found through the "object" key.
    object.canvas->x = std::nan("");
    EXPECT_EQ(findNonFiniteNumber(toJson(Change::upsertOf(object), DateCoding::Iso8601Seconds)),
              QStringLiteral("object.canvas.x"));
    // An invalid date cannot be written either.
    EXPECT_EQ(findNonFiniteNumber(
                  toJson(QList<Change>{Change::deletion(SyncEntityType::object, fx::id(1), QDateTime())},
                         DateCoding::Iso8601Seconds)),
              QStringLiteral("[0].at"));
}

} // namespace
