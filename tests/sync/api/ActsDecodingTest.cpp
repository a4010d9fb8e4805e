/*
 * Checks how ActsDecoding turns JSON into act records and reply envelopes, and what text ActHit's
 * helpers and normalizedSectionNumber produce. The record decoders (hit, section, row, detail)
 * never reject input: a null, missing or wrong-typed field takes its fallback. The envelope
 * decoders (search, act, majorActs, saveSection) reject the whole body when a field has another
 * type or an array holds a non-object. Each test walks a table of cases and adds the input text to
 * any failure message.
 */
#include "sync/api/ActsDecoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Text that is not valid JSON, or is JSON but not an object, gives an empty QJsonObject, so every
// case still reaches the decoder.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// Ids are accepted as JSON integers or as text made only of an optional sign and digits, so
// "00123" gives 123 and "+7" gives 7. Fractions, booleans, inner spaces, a lone sign, empty text,
// exponents, null and a missing key all give 0 and do not fail the record. The int64 maximum must
// come through exactly.
TEST(ActsDecoding, IdsFollowTheLenientRuleAndNeverFailARecord) {
    const struct {
        const char* json;
        qint64 id;
    } cases[] = {
        {R"({"id": 42})", 42},       {R"({"id": "42"})", 42},
        {R"({"id": "00123"})", 123}, {R"({"id": "-5"})", -5},
        {R"({"id": "+7"})", 7},      {R"({"id": 9223372036854775807})", 9223372036854775807LL},
        {R"({"id": 4.5})", 0},       {R"({"id": true})", 0},
        {R"({"id": "4 2"})", 0},     {R"({"id": "-"})", 0},
        {R"({"id": ""})", 0},        {R"({"id": "1e3"})", 0},
        {R"({"id": null})", 0},      {R"({})", 0},
    };
    for (const auto& c : cases) {
        // Both hit and section are checked against the same table, so they must read ids by the
        // same rule.
        EXPECT_EQ(ActsDecoding::hit(object(c.json)).id, c.id) << c.json;
        EXPECT_EQ(ActsDecoding::section(object(c.json)).id, c.id) << c.json;
    }
}

TEST(ActsDecoding, RecordsTakeTheirFallbacksForMissingNullOrWrongTypedFields) {
    const ActHit bare = ActsDecoding::hit(object(R"({"id": 3})"));
    // Comparing with a default ActHit that has only id set shows that every other field keeps its
    // default, including actTitle "Act" and an empty actid.
    EXPECT_EQ(bare, (ActHit{.id = 3}));
    EXPECT_EQ(bare.actTitle, "Act");
    EXPECT_EQ(bare.actid, "");

    // A number where text is expected falls back: actid becomes "" and act_title becomes "Act". A
    // null heading becomes nullopt.
    const ActHit typed = ActsDecoding::hit(object(
        R"({"actid": 7, "act_title": 12, "section_no": " 12a ", "heading": null, "state_name": "Kerala"})"));
    EXPECT_EQ(typed.actid, "");
    EXPECT_EQ(typed.actTitle, "Act");
    EXPECT_EQ(typed.sectionNo, " 12a "); // texts are taken unchanged
    EXPECT_EQ(typed.heading, std::nullopt);
    EXPECT_EQ(typed.stateName, "Kerala");

    // section_count accepts a whole number, shown as its digits (12 gives "12"), or any string
    // unchanged. A fraction, null or an array gives nullopt.
    const struct {
        const char* json;
        std::optional<QString> count;
    } counts[] = {
        {R"({"section_count": 12})", QStringLiteral("12")},
        {R"({"section_count": "about 12"})", QStringLiteral("about 12")},
        {R"({"section_count": 12.5})", std::nullopt},
        {R"({"section_count": null})", std::nullopt},
        {R"({"section_count": [1]})", std::nullopt},
    };
    for (const auto& c : counts)
        EXPECT_EQ(ActsDecoding::row(object(c.json)).sectionCount, c.count) << c.json;

    // orderno does not follow the lenient id rule: the string "3" gives nullopt, and only the
    // integer 4 is kept.
    const ActSection section =
        ActsDecoding::section(object(R"({"id": 9, "orderno": "3", "section_no": "3", "body_text": "x"})"));
    EXPECT_EQ(section.orderno, std::nullopt);
    EXPECT_EQ(section.sectionNo, "3");
    EXPECT_EQ(section.bodyText, "x");
    EXPECT_EQ(ActsDecoding::section(object(R"({"orderno": 4})")).orderno, 4);

    // state_name given as a number is dropped, so the detail equals one with only actTitle set.
    const ActDetail detail = ActsDecoding::detail(object(R"({"act_title": "IPC", "state_name": 5})"));
    EXPECT_EQ(detail, (ActDetail{.actTitle = QStringLiteral("IPC")}));
}

TEST(ActsDecoding, EnvelopesFailWholeOnAFieldOfAnotherTypeOrANonObjectElement) {
    // Each of these bodies must fail as a whole: success as a string, results as an object, a null
    // or numeric element, error as a number, a top-level array, and a body that is not JSON.
    const char* failing[] = {
        R"({"success": "yes", "results": []})",
        R"({"results": {"id": 1}})",
        R"({"results": [{"id": 1}, null]})",
        R"({"results": [3]})",
        R"({"error": 5})",
        R"([{"id": 1}])",
        "<html>Bad gateway</html>",
    };
    for (const char* body : failing)
        EXPECT_FALSE(ActsDecoding::search(body).hasValue()) << body;

    EXPECT_FALSE(ActsDecoding::act(R"({"act": []})").hasValue());
    EXPECT_FALSE(ActsDecoding::act(R"({"sections": ["12"]})").hasValue());
    EXPECT_FALSE(ActsDecoding::majorActs(R"({"data": [null]})").hasValue());
    EXPECT_FALSE(ActsDecoding::saveSection(R"({"success": 1})").hasValue());

    // An empty object and explicit nulls both decode to the default envelope, so a null envelope
    // field counts as absent, not as a wrong type.
    const auto empty = ActsDecoding::search("{}");
    ASSERT_TRUE(empty.hasValue());
    EXPECT_EQ(*empty, ActsSearchResponse{});
    const auto nulls = ActsDecoding::act(R"({"success": null, "act": null, "sections": null})");
    ASSERT_TRUE(nulls.hasValue());
    EXPECT_EQ(*nulls, ActResponse{});

    // A result holding only an id is enough, and a string error is kept alongside the results.
    const auto onlyId = ActsDecoding::search(R"({"results": [{"id": 1}], "error": "x"})");
    ASSERT_TRUE(onlyId.hasValue());
    ASSERT_EQ(onlyId->results->size(), 1);
    EXPECT_EQ(onlyId->results->at(0), (ActHit{.id = 1}));
    EXPECT_EQ(onlyId->error, "x");
}

// "state" in any letter case gives "State", with " · " and the state name added only when the name
// is non-empty. Any other type, including "states", an empty one or none, gives "Central" and
// ignores the state name.
TEST(ActHitTexts, JurisdictionLabel) {
    const struct {
        std::optional<QString> type;
        std::optional<QString> state;
        const char* label;
    } cases[] = {
        {QStringLiteral("state"), QStringLiteral("Kerala"), "State · Kerala"},
        {QStringLiteral("STATE"), QStringLiteral(""), "State"},
        {QStringLiteral("STATE"), std::nullopt, "State"},
        {std::nullopt, QStringLiteral("Kerala"), "Central"},
        {QStringLiteral("CENTRAL"), std::nullopt, "Central"},
        {QStringLiteral(""), std::nullopt, "Central"},
        {QStringLiteral("states"), QStringLiteral("Goa"), "Central"},
    };
    for (const auto& c : cases) {
        ActHit hit;
        hit.actType = c.type;
        hit.stateName = c.state;
        EXPECT_EQ(hit.jurisdictionLabel(), c.label) << c.type.value_or("none").toStdString();
    }
}

// The "s. N, " prefix appears only for a non-empty section number. The "(Act No. N of Y)" suffix
// needs a non-empty number and a date that is present, even if empty. "1860-10-06" gives year
// 1860, and "74" stays 74. Texts are not trimmed, so " 5 " keeps its spaces.
TEST(ActHitTexts, Citation) {
    const struct {
        std::optional<QString> section;
        QString title;
        std::optional<QString> number;
        std::optional<QString> date;
        const char* citation;
    } cases[] = {
        {QStringLiteral("302"), QStringLiteral("Indian Penal Code"), QStringLiteral("45"),
         QStringLiteral("1860-10-06"), "s. 302, Indian Penal Code, (Act No. 45 of 1860)"},
        {std::nullopt, QStringLiteral("Indian Penal Code"), std::nullopt, QStringLiteral("1860"),
         "Indian Penal Code"},
        {QStringLiteral(""), QStringLiteral("IPC"), QStringLiteral("45"), QStringLiteral(""),
         "IPC, (Act No. 45 of )"},
        {std::nullopt, QStringLiteral("IPC"), QStringLiteral("45"), std::nullopt, "IPC"},
        {std::nullopt, QStringLiteral("IPC"), QStringLiteral(""), QStringLiteral("1860"), "IPC"},
        {QStringLiteral("5"), QStringLiteral(""), std::nullopt, std::nullopt, "s. 5, "},
        {QStringLiteral(" 5 "), QStringLiteral("IPC"), QStringLiteral("2"), QStringLiteral("74"),
         "s.  5 , IPC, (Act No. 2 of 74)"},
    };
    for (const auto& c : cases) {
        ActHit hit;
        hit.sectionNo = c.section;
        hit.actTitle = c.title;
        hit.actNumber = c.number;
        hit.enactmentDate = c.date;
        EXPECT_EQ(hit.citation(), c.citation);
    }
}

// Surrounding spaces, tabs and a no-break space are trimmed, but a leading newline stays. Keys
// that start with digits keep the digits and one letter, in upper case ("12AB" gives "12A", "3(1)"
// gives "3"). The table also pins "1A2B" whole and "12345A" as "12345". Other text is lower-cased,
// Devanagari digits are kept, and nullopt or empty text gives "".
TEST(ActHitTexts, SectionNumberKey) {
    const struct {
        std::optional<QString> number;
        const char* key;
    } cases[] = {
        {QStringLiteral(" 12a\t"), "12A"},
        {QStringLiteral("12A"), "12A"},
        {QStringLiteral("12AB"), "12A"},
        {QStringLiteral("1A2B"), "1A2B"},
        {QStringLiteral("12345A"), "12345"},
        {QStringLiteral("3(1)"), "3"},
        {QStringLiteral("3."), "3"},
        {QStringLiteral("A12"), "a12"},
        {QStringLiteral("Preamble"), "preamble"},
        {std::nullopt, ""},
        {QStringLiteral(""), ""},
        {QStringLiteral("\u0967\u0968"), "\u0967\u0968"},
        {QStringLiteral("\u00a010a"), "10A"},
        {QStringLiteral("\n12"), "\n12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizedSectionNumber(c.number), QString::fromUtf8(c.key))
            << c.number.value_or("none").toStdString();
}

} // namespace
