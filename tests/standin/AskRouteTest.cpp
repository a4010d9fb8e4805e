/*
 * Exercises the reader's ask endpoint and the case-intelligence endpoints through the server
 * fixture. SetUp gives userA a space holding one uploaded PDF. The tests post to it and check the
 * order of streamed events, who may ask, the bound on question length and answers drawn from a
 * case's files. Throughout, another user gets 404 and a missing token gets 401.
 */
#include "LibraryStore.h"
#include "PdfMaker.h"
#include "StandinRouteTest.h"

#include <QUuid>

namespace {

class AskRouteTest : public StandinRouteTest {
protected:
    // Runs before each test; the base SetUp must run first, since server() is used right after.
    // Each test starts with one space owned by userA holding this upload, and the random
    // clientDocId keeps uploads distinct.
    void SetUp() override {
        StandinRouteTest::SetUp();
        auto& library = server().library();
        spaceId = library.createSpace(userA, standin::SpaceSeed{});
        standin::UploadSeed upload;
        upload.clientDocId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        upload.title = QStringLiteral("Reply affidavit");
        upload.bytes = standin::makePdf(
            QStringLiteral("REPLY"),
            {QStringLiteral("The tenant paid the rent for March by cheque."), QStringLiteral("\f"),
             QStringLiteral("The landlord refused the cheque tendered for April.")});
        library.addUpload(userA, spaceId, upload);
    }

    // The JSON objects of the reply's "data: " lines, in order.
    static QList<QJsonObject> events(const httplib::Result& result) {
        // Splits the body on newlines and keeps only lines starting with "data: "; mid(6) drops
        // those six bytes so the rest parses as JSON. Other lines of the stream, such as blank
        // separators, are skipped. A line that is not a JSON object yields an empty object.
        QList<QJsonObject> found;
        for (const QByteArray& line : QByteArray::fromStdString(result->body).split('\n'))
            if (line.startsWith("data: "))
                found.append(QJsonDocument::fromJson(line.mid(6)).object());
        return found;
    }

    QString spaceId;
};

TEST_F(AskRouteTest, StreamsSourcesThenPiecesThenTheWholeAnswer) {
    const auto result =
        post("/api/reader/ask",
             QJsonObject{{"spaceId", spaceId}, {"question", "Which cheque was refused?"}, {"stream", true}},
             userA);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/event-stream");
    const QList<QJsonObject> stream = events(result);
    // At least three events are needed: the sources event, one or more deltas and the final done
    // event.
    ASSERT_GE(stream.size(), 3);
    EXPECT_EQ(stream.first().value("type"), QStringLiteral("sources"));
    const QJsonArray sources = stream.first().value("sources").toArray();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].toObject().value("source"), QStringLiteral("Reply affidavit"));
    EXPECT_EQ(sources[0].toObject().value("pages").toArray(), (QJsonArray{2, 1}));
    QString streamed;
    // Every event between the first and the last must be a delta. Joined in order, their texts
    // must equal the done event's whole answer.
    for (qsizetype i = 1; i + 1 < stream.size(); ++i) {
        EXPECT_EQ(stream[i].value("type"), QStringLiteral("delta"));
        streamed += stream[i].value("text").toString();
    }
    EXPECT_EQ(stream.last().value("type"), QStringLiteral("done"));
    EXPECT_EQ(stream.last().value("answer").toString(), streamed);
    EXPECT_TRUE(streamed.contains(QStringLiteral("refused the cheque tendered for April")));
}

TEST_F(AskRouteTest, AnswersOnlyTheOwnerOfTheSpace) {
    const QJsonObject body{{"spaceId", spaceId}, {"question", "cheque"}, {"stream", true}};
    // An empty user sends no token (401). userB does not own the space and gets 404, the same as
    // an unknown space id. A question of only spaces gets 400.
    const struct {
        QString user;
        QJsonObject body;
        int status;
    } cases[] = {
        {QString(), body, 401},
        {userB, body, 404},
        {userA, QJsonObject{{"spaceId", spaceId}, {"question", "  "}}, 400},
        {userA,
         QJsonObject{{"spaceId", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"question", "x"}},
         404},
    };
    for (const auto& c : cases) {
        const auto result = post("/api/reader/ask", c.body, c.user);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << c.user.toStdString();
    }
}

// A question's cost grows with its words, so its length is bounded: a pasted page is answered,
// one character more is refused.
TEST_F(AskRouteTest, QuestionsAreBoundedInLength) {
    QString question = QStringLiteral("Which cheque was refused?");
    // Starts at 25 characters and appends 8-character words (" w000000", " w000001", ...) until it
    // reaches at least 4000, then truncates to exactly 4000. That is the longest question
    // accepted; one character more gets 400 with the message checked below.
    for (int i = 0; question.size() < 4000; ++i)
        question += QStringLiteral(" w%1").arg(i, 6, 10, QLatin1Char('0'));
    question.truncate(4000);
    const auto answered =
        post("/api/reader/ask", QJsonObject{{"spaceId", spaceId}, {"question", question}}, userA);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200);
    EXPECT_TRUE(QByteArray::fromStdString(answered->body).contains("refused the cheque tendered for April"));

    const auto refused =
        post("/api/reader/ask", QJsonObject{{"spaceId", spaceId}, {"question", question + u'x'}}, userA);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(errorText(refused), QStringLiteral("Shorten the question to at most 4000 characters."));
}

TEST_F(AskRouteTest, CaseActionsAnswerOnlyForTheCallersCase) {
    auto& library = server().library();
    // Each request below finds the case by its CNR, "KACC1", in the body, not by caseId.
    const qint64 caseId =
        library.createCase(userA, standin::CaseSeed{QStringLiteral("Rao v. Iyer"), QStringLiteral("KACC1")});
    standin::CaseFileSeed plaint;
    plaint.displayName = QStringLiteral("Plaint");
    plaint.bytes = standin::makePdf(QStringLiteral("PLAINT"),
                                    {QStringLiteral("The suit property was let on 1 June 2019."),
                                     QStringLiteral("O.S. No. 12 of 2020 was filed on 3 March 2020.")});
    library.addCaseFile(userA, caseId, plaint);
    standin::CaseFileSeed statement;
    statement.displayName = QStringLiteral("Written statement");
    statement.bytes =
        standin::makePdf(QStringLiteral("WRITTEN STATEMENT"),
                         {QStringLiteral("The suit property was let on 1 July 2019, not earlier.")});
    library.addCaseFile(userA, caseId, statement);

    const QJsonObject body{{"cnr", "KACC1"}};
    const QJsonObject timeline = json(post("/api/case-intelligence/timeline", body, userA));
    EXPECT_EQ(timeline.value("success"), true);
    const QJsonArray dates = timeline.value("timeline").toArray();
    // Expects three dated passages in date order across both files, each as "date — sentence
    // (file, p. N)". 1 June 2019 and 3 March 2020 come from the plaint, and 1 July 2019 comes from
    // the written statement.
    ASSERT_EQ(dates.size(), 3);
    EXPECT_TRUE(dates[0].toString().startsWith(QStringLiteral("1 June 2019 — ")));
    EXPECT_TRUE(dates[1].toString().startsWith(QStringLiteral("1 July 2019 — ")));
    // Abbreviations end no sentence: the passage is whole.
    EXPECT_EQ(dates[2].toString(),
              QStringLiteral("3 March 2020 — O.S. No. 12 of 2020 was filed on 3 March 2020. (Plaint, p. 1)"));

    const QJsonArray contradictions =
        json(post("/api/case-intelligence/contradictions", body, userA)).value("contradictions").toArray();
    // The two files give different letting dates, so the one contradiction cites both.
    ASSERT_EQ(contradictions.size(), 1);
    EXPECT_TRUE(contradictions[0].toString().contains(QStringLiteral("(Plaint, p. 1)")));
    EXPECT_TRUE(contradictions[0].toString().contains(QStringLiteral("(Written statement, p. 1)")));

    EXPECT_EQ(
        json(post("/api/case-intelligence/summary", body, userA)).value("summary").toObject().value("case"),
        QStringLiteral("Rao v. Iyer"));
    EXPECT_TRUE(json(post("/api/case-intelligence/hearing-brief", body, userA)).value("brief").isObject());

    // The same CNR asked by userB gets 404 with success false; with no token it gets 401.
    const auto other = post("/api/case-intelligence/summary", body, userB);
    EXPECT_EQ(other->status, 404);
    EXPECT_EQ(json(other).value("success"), false);
    EXPECT_EQ(post("/api/case-intelligence/summary", body, QString())->status, 401);
}

} // namespace
