/*
 * Tests the decoders for case-law replies. Each takes a raw body and returns either a reply struct
 * or a failure whose description is kDecodingFailure. Search replies accept snake_case or
 * camelCase keys and read case_id leniently, while a wrong type in another known field fails the
 * whole reply. Pdf and save replies match keys exactly as written. Null and missing fields end up
 * absent rather than failing.
 */
#include "sync/api/CaseLawDecoding.h"

#include <gtest/gtest.h>

namespace {

using CaseLawDecoding::kDecodingFailure;

// Wraps one result object in a successful search reply: searchWith("{}") gives
// {"success":true,"results":[{}]}.
QByteArray searchWith(const char* result) {
    return QByteArray("{\"success\":true,\"results\":[") + result + "]}";
}

TEST(CaseLawDecoding, CaseIdIsLenientAndNeverFailsAReply) {
    // Only a JSON integer, or a string of an optional sign and digits that fits in qint64, is
    // read. Anything else, including a leading space, a fraction or a number too large for qint64,
    // gives 0 and the reply still decodes.
    const struct {
        const char* json;
        qint64 expected;
    } cases[] = {
        {"123", 123},   {"\"123\"", 123}, {"\"-42\"", -42}, {"\"+7\"", 7}, {"\"12a\"", 0},
        {"\" 12\"", 0}, {"\"\"", 0},      {"12.5", 0},      {"1e30", 0},   {"\"99999999999999999999\"", 0},
        {"true", 0},    {"{}", 0},        {"null", 0},
    };
    for (const auto& c : cases) {
        const auto reply =
            CaseLawDecoding::searchReply(searchWith((std::string("{\"case_id\":") + c.json + "}").c_str()));
        ASSERT_TRUE(reply) << c.json;
        ASSERT_EQ(reply->results->size(), 1);
        EXPECT_EQ(reply->results->first().caseId, c.expected) << c.json;
    }
    // A missing case_id also gives 0, and with no source the card id reads "?-0".
    const auto missing = CaseLawDecoding::searchReply(searchWith("{\"title\":\"T\"}"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->results->first().caseId, 0);
    EXPECT_EQ(missing->results->first().id(), QStringLiteral("?-0"));
}

TEST(CaseLawDecoding, SearchReplyReadsSnakeCaseAndFailsOnAnyWrongType) {
    const auto reply = CaseLawDecoding::searchReply(searchWith(
        R"({"case_id":42,"source_table":"sc_judgments","citation":"C","title":"T","court":"Court",
            "court_badge":"SC","judgment_date":"2019-03-14T00:00:00Z","bench":"B","summary":"S",
            "headnote":"H","similarity":0.5,"unknown_key":[1]})"));
    ASSERT_TRUE(reply);
    const CaseCard card = reply->results->first();
    // Every known field maps to its place in CaseCard, and unknown_key is ignored.
    EXPECT_EQ(card, (CaseCard{42, u"sc_judgments"_qs, u"C"_qs, u"T"_qs, u"Court"_qs, u"SC"_qs,
                              u"2019-03-14T00:00:00Z"_qs, u"B"_qs, u"S"_qs, u"H"_qs, 0.5}));
    EXPECT_EQ(card.id(), QStringLiteral("sc_judgments-42"));

    // Keys already in camelCase match too; null and missing give absent fields.
    const auto camel =
        CaseLawDecoding::searchReply(searchWith(R"({"caseId":"-3","sourceTable":"x","title":null})"));
    ASSERT_TRUE(camel);
    EXPECT_EQ(camel->results->first().id(), QStringLiteral("x--3"));
    EXPECT_FALSE(camel->results->first().title);

    // A wrong type at any level fails, as does a non-object or empty body. {"error":false} fails
    // because error must be text.
    const char* failing[] = {
        R"({"success":true,"results":[{"title":5}]})",
        R"({"success":true,"results":[{"similarity":"high"}]})",
        R"({"success":"yes","results":[]})",
        R"({"results":{}})",
        R"({"results":[7]})",
        R"({"error":false})",
        "<html><body>502 Bad Gateway</body></html>",
        "[]",
        "",
    };
    for (const char* body : failing) {
        const auto failed = CaseLawDecoding::searchReply(body);
        ASSERT_FALSE(failed) << body;
        EXPECT_EQ(failed.error().description, kDecodingFailure);
    }
    // An empty object is a valid reply with no results, unlike the empty body above.
    const auto empty = CaseLawDecoding::searchReply("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->results);
}

TEST(CaseLawDecoding, JudgmentRecordFieldsAreEachReadOnTheirOwn) {
    // A wrongly typed title or a null bench leaves just that field absent, while the rest of the
    // judgment still decodes.
    const auto reply = CaseLawDecoding::judgmentReply(
        R"({"judgment":{"title":12,"summary":"S","judgment_date":"D","judgment_text":"full","bench":null}})");
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->judgment);
    EXPECT_EQ(*reply->judgment, (JudgmentDetail{std::nullopt, std::nullopt, std::nullopt, u"D"_qs,
                                                std::nullopt, u"S"_qs, std::nullopt, u"full"_qs}));

    const auto onlyError = CaseLawDecoding::judgmentReply(R"({"error":"Not found."})");
    ASSERT_TRUE(onlyError);
    EXPECT_FALSE(onlyError->judgment);
    EXPECT_EQ(onlyError->error, QStringLiteral("Not found."));

    // A judgment that is not an object, or an error that is not text, fails the reply; a null
    // judgment does not.
    EXPECT_FALSE(CaseLawDecoding::judgmentReply(R"({"judgment":"text"})"));
    EXPECT_FALSE(CaseLawDecoding::judgmentReply(R"({"error":1})"));
    EXPECT_TRUE(CaseLawDecoding::judgmentReply(R"({"judgment":null})"));
}

TEST(CaseLawDecoding, PdfAndSaveRepliesMatchKeysAsTheyAre) {
    const auto pdf =
        CaseLawDecoding::pdfReply(R"({"success":true,"url":"https://x.test/a.pdf","rendered":true})");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(*pdf, (JudgmentPdfReply{true, u"https://x.test/a.pdf"_qs, true, std::nullopt}));
    // No key conversion: a snake_case key is just unknown here.
    const auto unconverted = CaseLawDecoding::pdfReply(R"({"url":"u","is_rendered":true})");
    ASSERT_TRUE(unconverted);
    EXPECT_FALSE(unconverted->rendered);
    EXPECT_FALSE(CaseLawDecoding::pdfReply(R"({"rendered":"yes"})"));
    EXPECT_FALSE(CaseLawDecoding::pdfReply(R"({"url":5})"));

    EXPECT_EQ(*CaseLawDecoding::saveReply(R"({"success":false,"error":"No."})"),
              (SaveJudgmentReply{false, u"No."_qs}));
    // An empty object equals a default-made SaveJudgmentReply.
    EXPECT_EQ(*CaseLawDecoding::saveReply("{}"), SaveJudgmentReply{});
    EXPECT_FALSE(CaseLawDecoding::saveReply(R"({"success":1})"));
}

} // namespace
