#include "StandinRouteTest.h"
#include "StatuteFixtures.h"

#include <QUrl>

namespace {

using namespace standin;

class StatuteRoutes : public StandinRouteTest {
protected:
    httplib::Result read(const std::string& path, httplib::Headers headers = {{"x-tv-client", "reader"}}) {
        return client().Get(path.c_str(), headers);
    }
    static std::string encoded(const QString& text) { return QUrl::toPercentEncoding(text).toStdString(); }
};

TEST_F(StatuteRoutes, ReadsWithoutTheReaderClientHeaderAreRefused) {
    for (const std::string& path :
         std::vector<std::string>{"/api/acts/central-acts", "/api/acts/search?query=bail",
                                  "/api/acts/acts/" + StatuteIds::kPenalCode.toStdString()}) {
        const auto refused = read(path, {});
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403) << path;
        const auto other = read(path, {{"x-tv-client", "web"}});
        EXPECT_EQ(other->status, 403) << path;
        const auto admitted = read(path);
        EXPECT_EQ(admitted->status, 200) << path;
        // A token that is sent must be valid.
        const auto forged = read(path, {{"x-tv-client", "reader"}, {"Authorization", "Bearer forged"}});
        EXPECT_EQ(forged->status, 401) << path;
    }
}

TEST_F(StatuteRoutes, SearchTakesItsWordsLiterally) {
    auto hitsFor = [this](const QString& query) {
        const auto found = read("/api/acts/search?query=" + encoded(query));
        EXPECT_TRUE(found && found->status == 200) << query.toStdString();
        return found ? json(found).value("results").toArray() : QJsonArray{};
    };
    // Pattern and query-syntax characters find nothing rather than everything, and never fail.
    for (const QString query :
         {QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("a' OR 1=1 --"), QStringLiteral("NEAR(")})
        EXPECT_TRUE(hitsFor(query).isEmpty()) << query.toStdString();
    // A quote is part of the word, and OR is a word to find, not an operator.
    EXPECT_EQ(hitsFor(QStringLiteral("\"bail")).size(), hitsFor(QStringLiteral("bail")).size());
    EXPECT_LT(hitsFor(QStringLiteral("bail OR *")).size(), hitsFor(QStringLiteral("bail")).size());

    const QJsonArray hits = hitsFor(QStringLiteral("anticipatory bail"));
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits.at(0).toObject().value("section_no"), "438");
    EXPECT_EQ(hits.at(0).toObject().value("actid"), StatuteIds::kCriminalProcedure);
}

TEST_F(StatuteRoutes, SearchFiltersByActTypeAndRefusesUnknownTypes) {
    const auto state = json(read("/api/acts/search?query=rent&actType=STATE")).value("results").toArray();
    ASSERT_FALSE(state.isEmpty());
    for (const QJsonValue& hit : state)
        EXPECT_EQ(hit.toObject().value("act_type"), "STATE");
    EXPECT_TRUE(
        json(read("/api/acts/search?query=rent&actType=CENTRAL")).value("results").toArray().isEmpty());
    EXPECT_EQ(read("/api/acts/search?query=rent&actType=state")->status, 400);
    EXPECT_EQ(read("/api/acts/search?query=%20")->status, 400);
}

TEST_F(StatuteRoutes, AnActIsReachedByItsOneEncodedSegmentOnly) {
    const auto awkward = read("/api/acts/acts/" + encoded(StatuteIds::kAwkwardId));
    ASSERT_EQ(awkward->status, 200);
    EXPECT_EQ(json(awkward).value("act").toObject().value("actid"), StatuteIds::kAwkwardId);
    // The same characters left unencoded are separate segments: no Act.
    EXPECT_EQ(read("/api/acts/acts/odd/../id")->status, 404);
    const auto missing = read("/api/acts/acts/" + encoded("no-such-act"));
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(json(missing), (QJsonObject{{"success", false}, {"error", "No such Act."}}));
}

TEST_F(StatuteRoutes, SaveAddsTheSectionToTheCallersSpaceOnly) {
    const QString space = server().library().createSpace(userA, SpaceSeed{{}, QStringLiteral("Matter")});
    const auto act = json(read("/api/acts/acts/" + StatuteIds::kPenalCode.toStdString()));
    const qint64 sectionId = act.value("sections").toArray().at(2).toObject().value("id").toInteger();
    const QJsonObject body{{"spaceId", space}, {"sectionId", sectionId}};

    const auto other = post("/api/reader/save-act-section", body, userB);
    EXPECT_EQ(other->status, 404);
    EXPECT_EQ(post("/api/reader/save-act-section", body, QString())->status, 401);
    // An email account that has not verified its address: 401, not the 403 of other routes.
    const std::string unverified = "Bearer " + server().issueToken(userA, "password", false).toStdString();
    EXPECT_EQ(client()
                  .Post("/api/reader/save-act-section", {{"Authorization", unverified}},
                        QJsonDocument(body).toJson().toStdString(), "application/json")
                  ->status,
              401);
    EXPECT_EQ(post("/api/reader/save-act-section", QJsonObject{{"spaceId", space}, {"sectionId", "x"}}, userA)
                  ->status,
              400);

    const auto saved = post("/api/reader/save-act-section", body, userA);
    ASSERT_EQ(saved->status, 200) << saved->body;
    EXPECT_EQ(json(saved), (QJsonObject{{"success", true}}));
    const auto contents = json(get("/api/reader/spaces/" + space.toStdString() + "/documents", userA));
    const QJsonArray uploads = contents.value("uploads").toArray();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.at(0).toObject().value("title"), "s. 302, Indian Penal Code");
    EXPECT_EQ(uploads.at(0).toObject().value("processing_status"), "completed");
}

} // namespace
