/*
 * Tests the case-law search, judgment, PDF and save endpoints against the fixed fixture judgments.
 * The fixture checks confirm both courts, unique ids and some text ids exist. matchExpression is
 * checked directly for how search text becomes a full-text match expression. The route tests go
 * through the server as userA, with userB as a stranger and no token giving 401.
 */
#include "CaseLawStore.h"
#include "LibraryStore.h"
#include "StandinRouteTest.h"

#include <QUuid>
#include <algorithm>
#include <set>

namespace {

using namespace standin;

class CaseLawRouteTest : public StandinRouteTest {
protected:
    // Posts the query with both court filters as userA and records a failure unless the reply is
    // 200. Returns the reply's results array, which is empty when that key is absent.
    QJsonArray search(const QString& query, bool onlySc = false, bool onlyHc = false) {
        const auto result = post("/api/reader/caselaw/search",
                                 QJsonObject{{QStringLiteral("query"), query},
                                             {QStringLiteral("only_sc"), onlySc},
                                             {QStringLiteral("only_hc"), onlyHc}},
                                 userA);
        EXPECT_TRUE(result && result->status == 200) << query.toStdString();
        return json(result).value(QStringLiteral("results")).toArray();
    }

    // id is a QJsonValue, so a request can carry either a number or a text id.
    static QJsonObject judgmentBody(const QJsonValue& source, const QJsonValue& id) {
        return QJsonObject{{QStringLiteral("source"), source}, {QStringLiteral("id"), id}};
    }
};

TEST(CaseLawFixtures, AreEnoughInventedJudgmentsOfBothCourtsWithUniqueIds) {
    const auto& all = caseLawFixtures();
    EXPECT_GE(all.size(), 30u);
    // insert returns false for a pair seen before, failing the check for that id. Booleans add as
    // 0 or 1, counting SC judgments, summaries with CRLF line ends and ids kept as text.
    std::set<std::pair<QString, qint64>> ids;
    int supremeCourt = 0, crlf = 0, textIds = 0;
    for (const JudgmentFixture& j : all) {
        EXPECT_TRUE(ids.insert({j.source, j.id}).second) << j.id;
        EXPECT_TRUE(j.citation.contains(QStringLiteral("TSR"))) << "citations are of the invented reporter";
        supremeCourt += j.courtBadge == QStringLiteral("SC");
        crlf += j.summary.contains(QStringLiteral("\r\n"));
        textIds += j.idAsText;
    }
    // Some judgments are of the Supreme Court but not all, so each court filter has something to
    // keep.
    EXPECT_GT(supremeCourt, 0);
    EXPECT_LT(supremeCourt, int(all.size()));
    EXPECT_EQ(crlf, 1);
    EXPECT_GT(textIds, 0);
}

// Each word becomes a double-quoted term joined by AND, so operators, field names and punctuation
// can only match as words or vanish. A term of four letters or more gets a trailing * and so also
// matches longer words ("NEAR"*). Shorter terms match exactly ("OR", "x", "bed"). A plural s or an
// ending such as ed or ing is dropped ("judgments" becomes "judgment"*). Text with no letters
// gives an empty expression.
TEST(CaseLawFixtures, SearchTextBecomesQuotedTermsOnly) {
    const struct {
        const char* query;
        const char* expected;
    } cases[] = {
        {"bail parity", "\"bail\"* AND \"parity\"*"},
        {"\"bail\" OR title:x*", "\"bail\"* AND \"OR\" AND \"title\"* AND \"x\""},
        {"NEAR(a b) ^c -d", "\"NEAR\"* AND \"a\" AND \"b\" AND \"c\" AND \"d\""},
        {"'); DROP TABLE judgments; --", "\"DROP\"* AND \"TABLE\"* AND \"judgment\"*"},
        {"  ** --  ", ""},
        // Endings go only while four letters stay.
        {"dishonoured cheques hearing", "\"dishonour\"* AND \"cheque\"* AND \"hear\"*"},
        {"need bed was", "\"need\"* AND \"bed\" AND \"was\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaseLawStore::matchExpression(QString::fromUtf8(c.query)).toStdString(), c.expected)
            << c.query;
}

TEST_F(CaseLawRouteTest, SearchFindsByWordsAndNarrowsByCourt) {
    const QJsonArray all = search(QStringLiteral("bail"));
    ASSERT_GE(all.size(), 3);
    std::set<QString> badges;
    for (const QJsonValue& v : all)
        badges.insert(v[QStringLiteral("court_badge")].toString());
    EXPECT_EQ(badges, (std::set<QString>{QStringLiteral("SC"), QStringLiteral("HC")}));

    const QJsonObject first = all.first().toObject();
    for (const char* key : {"case_id", "source_table", "citation", "title", "court", "court_badge",
                            "judgment_date", "bench", "summary", "headnote", "similarity"})
        EXPECT_TRUE(first.contains(QLatin1String(key))) << key;

    // only_sc must keep only SC results whose case_id is a JSON number; only_hc must keep only HC
    // results whose id is sent as a string.
    for (const QJsonValue& v : search(QStringLiteral("bail"), true)) {
        EXPECT_EQ(v[QStringLiteral("court_badge")].toString(), QStringLiteral("SC"));
        EXPECT_TRUE(v[QStringLiteral("case_id")].isDouble());
    }
    for (const QJsonValue& v : search(QStringLiteral("bail"), false, true)) {
        EXPECT_EQ(v[QStringLiteral("court_badge")].toString(), QStringLiteral("HC"));
        EXPECT_TRUE(v[QStringLiteral("case_id")].isString()) << "high-court ids go out as text";
    }
    EXPECT_TRUE(search(QStringLiteral("proportionality privacy")).size() >= 1);
    // Another form of a word finds the judgment: its summary says "Cheques ... were dishonoured".
    for (const char* query : {"cheque dishonour", "dishonoured cheques", "Dishonour"}) {
        const QJsonArray found = search(QString::fromUtf8(query));
        EXPECT_TRUE(std::any_of(found.cbegin(), found.cend(), [](const QJsonValue& v) {
            return v[QStringLiteral("summary")].toString().contains(QStringLiteral("dishonoured"));
        })) << query;
    }
    EXPECT_TRUE(search(QStringLiteral("zzzunknownword")).isEmpty());
    // Quotes, * and NEAR( in the query must find nothing rather than act as search syntax.
    EXPECT_TRUE(search(QStringLiteral("\" OR * NEAR(")).isEmpty()) << "FTS syntax in the text is only text";
}

TEST_F(CaseLawRouteTest, EveryEndpointNeedsAToken) {
    // An empty body without a token gets 401 on all four paths, before any field is checked.
    for (const char* path : {"/api/reader/caselaw/search", "/api/reader/caselaw/judgment",
                             "/api/reader/caselaw/pdf", "/api/reader/save-judgment"}) {
        const auto result = post(path, QJsonObject{}, QString());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401) << path;
    }
}

TEST_F(CaseLawRouteTest, JudgmentAndPdfByNumberOrTextIdFromTheFixedSources) {
    const auto byNumber =
        post("/api/reader/caselaw/judgment", judgmentBody(QStringLiteral("sc_judgments"), 102), userA);
    const QJsonObject judgment = json(byNumber).value(QStringLiteral("judgment")).toObject();
    EXPECT_EQ(judgment.value(QStringLiteral("title")).toString(),
              QStringLiteral("Meenakshi Iyer v. Union of Bharatvarsh"));
    for (const char* key :
         {"citation", "court", "judgment_date", "bench", "summary", "headnote", "judgment_text"})
        EXPECT_TRUE(judgment.contains(QLatin1String(key))) << key;

    const auto byText = post("/api/reader/caselaw/judgment",
                             judgmentBody(QStringLiteral("hc_judgments"), QStringLiteral("2001")), userA);
    EXPECT_EQ(json(byText)[QStringLiteral("judgment")][QStringLiteral("court")].toString(),
              QStringLiteral("High Court of Bombay"));

    // A source outside the fixed set gets 400 with a message; a known source with an absent id
    // gets 404.
    const auto unknown =
        post("/api/reader/caselaw/judgment", judgmentBody(QStringLiteral("judgments; --"), 102), userA);
    EXPECT_EQ(unknown->status, 400);
    EXPECT_EQ(errorText(unknown), QStringLiteral("Unknown judgment source."));
    const auto missing =
        post("/api/reader/caselaw/judgment", judgmentBody(QStringLiteral("sc_judgments"), 9999), userA);
    EXPECT_EQ(missing->status, 404);

    // An official copy and one rendered from the text; both are PDFs fetched without a token.
    for (const auto& [id, rendered] : {std::pair{101, false}, std::pair{115, true}}) {
        const QJsonObject pdf =
            json(post("/api/reader/caselaw/pdf", judgmentBody(QStringLiteral("sc_judgments"), id), userA));
        EXPECT_EQ(pdf.value(QStringLiteral("rendered")).toBool(), rendered) << id;
        const auto file = get(pathOf(pdf.value(QStringLiteral("url")).toString()), QString());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 200);
        EXPECT_TRUE(QByteArray::fromStdString(file->body).startsWith("%PDF"));
    }
}

TEST_F(CaseLawRouteTest, SavingAddsTheJudgmentToTheCallersOwnSpaceOnly) {
    const QString spaceId = server().library().createSpace(userA, SpaceSeed{});
    const QJsonObject body{{QStringLiteral("spaceId"), spaceId},
                           {QStringLiteral("source"), QStringLiteral("sc_judgments")},
                           {QStringLiteral("id"), 101}};

    // The stranger's attempt comes first, so the single upload found afterwards shows it added
    // nothing. The saved judgment is listed under the fixture's title and is already completed.
    const auto stranger = post("/api/reader/save-judgment", body, userB);
    EXPECT_EQ(stranger->status, 404);
    EXPECT_FALSE(json(stranger).value(QStringLiteral("success")).toBool());

    const auto saved = post("/api/reader/save-judgment", body, userA);
    EXPECT_TRUE(json(saved).value(QStringLiteral("success")).toBool());
    const QJsonArray uploads = json(get("/api/reader/spaces/" + spaceId.toStdString() + "/documents",
                                        userA))[QStringLiteral("uploads")]
                                   .toArray();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.first()[QStringLiteral("title")].toString(),
              QStringLiteral("Ravindra Kelkar v. State of Maharashtra"));
    EXPECT_EQ(uploads.first()[QStringLiteral("processing_status")].toString(), QStringLiteral("completed"));
}

} // namespace
