/*
 * Runs ResearchController against the fixture's recording backend. Each test inspects the JSON
 * bodies sent to each path and the controller's results, notes, detail, PDF and save state. Errors
 * are forced with standin::FaultRule entries added to server().faults(). Each round of the loop
 * tests repeats a normal request, so a rule is expected to affect only one request. SetUp creates
 * a space for the user and binds a fresh controller to it, and pickFirst covers the
 * search-then-select path that most save and PDF tests need.
 */
#include "FaultRule.h"
#include "LibraryStore.h"
#include "ResearchTestSupport.h"
#include "StandinFixture.h"
#include "sync/api/CaseLawDecoding.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using SaveState = ResearchController::SaveState;

class ResearchControllerTest : public StandinFixture {
protected:
    void SetUp() override {
        StandinFixture::SetUp();
        // The new space's id becomes the controller's project, so saves go to a space the user
        // owns.
        projectId = QUuid::fromString(server().library().createSpace(user, standin::SpaceSeed{}));
        controller = ResearchController::create(BackendContext(baseUrl(), researchToken(token(user))),
                                                projectId, QStringLiteral("Sharma bail matter"));
    }

    // Keeps the recorded requests for one path in the order they were sent.
    std::vector<standin::RecordedRequest> sentTo(const QString& path) const {
        std::vector<standin::RecordedRequest> found;
        for (const auto& r : requests())
            if (r.path == path)
                found.push_back(r);
        return found;
    }
    static QJsonObject bodyOf(const standin::RecordedRequest& r) {
        // A body that is not a JSON object comes back as an empty object, so comparisons fail
        // visibly instead of throwing.
        return QJsonDocument::fromJson(r.body).object();
    }

    // Searches and picks the first result, waiting for its record.
    CaseCard pickFirst(const QString& query) {
        // Awaits both steps, so the result list and the chosen card's record are in place when
        // this returns.
        await(controller->search(query));
        EXPECT_FALSE(controller->results().isEmpty());
        const CaseCard card = controller->results().first();
        await(controller->select(card));
        return card;
    }

    const QString user = QStringLiteral("advocate-7");
    QUuid projectId;
    std::shared_ptr<ResearchController> controller;
};

// For each scope, exactly one search request goes out. The query is trimmed of spaces, tabs and
// line breaks, and the scope is sent as the two flags: All sends both false, SC sets only_sc, HC
// sets only_hc.
TEST_F(ResearchControllerTest, SearchSendsTheTrimmedQueryWithTheScopeFlags) {
    const struct {
        ResearchController::Scope scope;
        bool onlySc;
        bool onlyHc;
    } cases[] = {{ResearchController::Scope::All, false, false},
                 {ResearchController::Scope::SC, true, false},
                 {ResearchController::Scope::HC, false, true}};
    for (const auto& c : cases) {
        // Clearing first makes each round count only its own request.
        server().clearRequests();
        controller->setScope(c.scope);
        await(controller->search(QStringLiteral(" \n bail\t\r\n")));
        const auto sent = sentTo(QStringLiteral("/api/reader/caselaw/search"));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(bodyOf(sent[0]),
                  (QJsonObject{{"query", "bail"}, {"only_sc", c.onlySc}, {"only_hc", c.onlyHc}}));
        EXPECT_FALSE(controller->results().isEmpty());
        for (const CaseCard& card : controller->results()) {
            // Only the SC scope is checked against the cards' badges.
            if (c.onlySc) {
                EXPECT_EQ(card.courtBadge, QStringLiteral("SC"));
            }
        }
    }
    // Changing the scope starts nothing.
    server().clearRequests();
    controller->setScope(ResearchController::Scope::All);
    EXPECT_TRUE(sentTo(QStringLiteral("/api/reader/caselaw/search")).empty());
}

// A query with at most one visible character after trimming sends no request and leaves the search
// note as it was. A search started while another runs also sends nothing, and searching() goes
// false once the first search ends.
TEST_F(ResearchControllerTest, ShortQueriesAndOverlappingSearchesSendNothing) {
    // Sets up a known note so the later check can show that short queries leave it unchanged.
    await(controller->search(QStringLiteral("zzzunknownword")));
    ASSERT_EQ(controller->searchNote(), QStringLiteral("No judgments matched."));
    server().clearRequests();
    // "e" with a combining accent is one character as a reader sees it.
    for (const QString& q :
         {QStringLiteral("a"), QStringLiteral("   "), QStringLiteral(" x \n"), QStringLiteral("e\u0301")})
        await(controller->search(q));
    EXPECT_TRUE(sentTo(QStringLiteral("/api/reader/caselaw/search")).empty());
    EXPECT_EQ(controller->searchNote(), QStringLiteral("No judgments matched."))
        << "the note stays as it was";

    // Not awaited, so the next search starts while this one is still in flight.
    auto running = controller->search(QStringLiteral("bail"));
    EXPECT_TRUE(controller->searching());
    await(controller->search(QStringLiteral("arbitration")));
    await(std::move(running));
    // Only the "bail" request reached the backend.
    EXPECT_EQ(sentTo(QStringLiteral("/api/reader/caselaw/search")).size(), 1u);
    EXPECT_FALSE(controller->searching());
}

// Each round first shows results, then forces one failed reply. A failure without results replaces
// the list with nothing and sets a note. A reply with success false that still carries results
// shows them and gives no note, and the error text in that reply is not used.
TEST_F(ResearchControllerTest, SearchNotesSayWhyThereAreNoResults) {
    const struct {
        standin::FaultRule fault;
        QString note;
        bool withResult;
    } cases[] = {
        {standin::FaultRule::reply("POST", "/api/reader/caselaw/search", 200,
                                   R"({"success":false,"error":"Search is down."})"),
         QStringLiteral("Search is down."), false},
        {standin::FaultRule::reply(
             "POST", "/api/reader/caselaw/search", 200,
             R"({"success":false,"error":"ignored","results":[{"case_id":"5","title":"T"}]})"),
         QString(), true},
        {standin::FaultRule::reply("POST", "/api/reader/caselaw/search", 502, "<html>Bad gateway</html>",
                                   "text/html"),
         QStringLiteral("Search failed: ") + CaseLawDecoding::kDecodingFailure, false},
        {standin::FaultRule::reply("POST", "/api/reader/caselaw/search", 200, R"({"results":[{"title":4}]})"),
         QStringLiteral("Search failed: ") + CaseLawDecoding::kDecodingFailure, false},
    };
    for (const auto& c : cases) {
        await(controller->search(QStringLiteral("bail"))); // some results on screen first
        ASSERT_FALSE(controller->results().isEmpty());
        server().faults().add(c.fault);
        await(controller->search(QStringLiteral("bail")));
        // value_or treats "no note" and an empty note the same.
        EXPECT_EQ(controller->searchNote().value_or(QString()), c.note);
        EXPECT_EQ(controller->results().size(), c.withResult ? 1 : 0);
    }
}

// select sends the card's source and id, and the loaded record carries the card's title. Picking
// again, even the same card, drops the record, the PDF location and the save state at once and
// marks the detail as loading.
TEST_F(ResearchControllerTest, SelectLoadsTheRecordAndResetsThePick) {
    const CaseCard card = pickFirst(QStringLiteral("proportionality"));
    ASSERT_TRUE(controller->detail());
    EXPECT_EQ(controller->detail()->title, card.title);
    EXPECT_FALSE(controller->loadingDetail());
    EXPECT_EQ(bodyOf(sentTo(QStringLiteral("/api/reader/caselaw/judgment")).at(0)),
              (QJsonObject{{"source", card.source()}, {"id", card.caseId}}));

    await(controller->loadPdf());
    ASSERT_TRUE(controller->pdfURL());
    // A successful save puts the controller in the saved state, which the reselect below must
    // reset.
    EXPECT_TRUE(await(controller->save()));
    ASSERT_EQ(controller->saveState(), SaveState::saved());

    // Picking the same card again clears the PDF location and the save state before any reply.
    QSignalSpy detailSpy(controller.get(), &ResearchController::detailChanged);
    auto again = controller->select(card);
    EXPECT_FALSE(controller->detail());
    EXPECT_FALSE(controller->pdfURL());
    EXPECT_EQ(controller->saveState(), SaveState::idle());
    EXPECT_TRUE(controller->loadingDetail());
    await(std::move(again));
    EXPECT_TRUE(controller->detail());
    // One emission when the old record is cleared on the pick, and one when the new record
    // arrives.
    EXPECT_EQ(detailSpy.count(), 2);
}

// An empty object gives the generic message, an error reply passes the server's text through, and
// a body that is not JSON gives the decoding failure with a prefix. The detail stays empty in each
// case.
TEST_F(ResearchControllerTest, SelectFailuresBecomeTheDetailError) {
    const struct {
        standin::FaultRule fault;
        QString error;
    } cases[] = {
        {standin::FaultRule::reply("POST", "/api/reader/caselaw/judgment", 200, "{}"),
         QStringLiteral("Couldn't load this judgment.")},
        {standin::FaultRule::replyError("POST", "/api/reader/caselaw/judgment", 404, "Gone."),
         QStringLiteral("Gone.")},
        {standin::FaultRule::reply("POST", "/api/reader/caselaw/judgment", 200, "not json", "text/plain"),
         QStringLiteral("Couldn't load this judgment: ") + CaseLawDecoding::kDecodingFailure},
    };
    for (const auto& c : cases) {
        server().faults().add(c.fault);
        await(controller->select(researchCard(QStringLiteral("sc_judgments"), 101)));
        EXPECT_FALSE(controller->detail());
        EXPECT_EQ(controller->detailError(), c.error);
    }
    // A title of the wrong type is left out; the rest of the record stands.
    server().faults().add(standin::FaultRule::reply("POST", "/api/reader/caselaw/judgment", 200,
                                                    R"({"judgment":{"title":7,"summary":"S"}})"));
    // A wrong type inside the judgment record only drops that field, unlike search results, where
    // a wrongly typed title fails the whole decode.
    await(controller->select(researchCard(QStringLiteral("sc_judgments"), 101)));
    ASSERT_TRUE(controller->detail());
    EXPECT_FALSE(controller->detail()->title);
    EXPECT_EQ(controller->detail()->summary, QStringLiteral("S"));
}

// loadPdf does nothing without a pick, sends one request per pick no matter how often it is
// called, and sends again after a new pick. Whether the PDF is rendered follows each record: 115
// is rendered and 101 is not.
TEST_F(ResearchControllerTest, PdfLocationIsFetchedOncePerPick) {
    await(controller->loadPdf());
    EXPECT_TRUE(sentTo(QStringLiteral("/api/reader/caselaw/pdf")).empty()) << "nothing picked";

    await(controller->select(researchCard(QStringLiteral("sc_judgments"), 115)));
    await(controller->loadPdf());
    ASSERT_TRUE(controller->pdfURL());
    EXPECT_TRUE(controller->pdfRendered());
    // The location is already known for this pick, so no second request goes out.
    await(controller->loadPdf());
    EXPECT_EQ(sentTo(QStringLiteral("/api/reader/caselaw/pdf")).size(), 1u);

    await(controller->select(researchCard(QStringLiteral("sc_judgments"), 101)));
    await(controller->loadPdf());
    EXPECT_FALSE(controller->pdfRendered());
    EXPECT_EQ(sentTo(QStringLiteral("/api/reader/caselaw/pdf")).size(), 2u);
}

// Each reply is rejected with no location, the matching error and loading ended. A missing
// location and an unusable scheme or host get the plain message, an error reply gets the server's
// text, and a wrongly typed url gets the decoding failure.
TEST_F(ResearchControllerTest, PdfFailuresAndUnusableLocations) {
    const struct {
        QByteArray reply;
        QString error;
    } cases[] = {
        {R"({"url":"","error":null})", QStringLiteral("Couldn't load the judgment PDF.")},
        {R"({"success":false,"error":"No PDF on record."})", QStringLiteral("No PDF on record.")},
        // Only https, or http to this computer, counts as a location.
        {R"({"url":"http://example.test/j.pdf"})", QStringLiteral("Couldn't load the judgment PDF.")},
        {R"({"url":"file:///etc/passwd"})", QStringLiteral("Couldn't load the judgment PDF.")},
        {R"({"url":5})",
         QStringLiteral("Couldn't load the judgment PDF: ") + CaseLawDecoding::kDecodingFailure},
    };
    await(controller->select(researchCard(QStringLiteral("sc_judgments"), 101)));
    // The same pick serves all rounds, so this also shows that a failure is not kept as the pick's
    // result.
    for (const auto& c : cases) {
        server().faults().add(standin::FaultRule::reply("POST", "/api/reader/caselaw/pdf", 200, c.reply));
        await(controller->loadPdf());
        EXPECT_FALSE(controller->pdfURL()) << c.reply.constData();
        EXPECT_EQ(controller->pdfError(), c.error) << c.reply.constData();
        EXPECT_FALSE(controller->loadingPdf());
    }
    // After a failure the next call fetches again, and succeeds.
    await(controller->loadPdf());
    EXPECT_TRUE(controller->pdfURL());
    EXPECT_FALSE(controller->pdfError());
}

// Saving needs a pick. Overlapping saves send once, and the second returns false without changing
// the state. The space id is sent in upper case without braces, and a save after a save sends
// again. Each failure puts its own text into the failed state.
TEST_F(ResearchControllerTest, SaveStatesAndTheirTexts) {
    EXPECT_FALSE(await(controller->save())) << "nothing picked";
    pickFirst(QStringLiteral("bail"));

    QList<SaveState> seen;
    QObject::connect(controller.get(), &ResearchController::saveStateChanged,
                     [&] { seen.append(controller->saveState()); });
    auto saving = controller->save();
    // Started before the first save ends, so this call is refused.
    auto overlapping = controller->save();
    EXPECT_TRUE(await(std::move(saving)));
    EXPECT_FALSE(await(std::move(overlapping)));
    // The refused save emits nothing: only saving and then saved are seen.
    EXPECT_EQ(seen, (QList<SaveState>{SaveState::saving(), SaveState::saved()}));
    EXPECT_EQ(
        bodyOf(sentTo(QStringLiteral("/api/reader/save-judgment")).at(0)).value(QStringLiteral("spaceId")),
        projectId.toString(QUuid::WithoutBraces).toUpper());

    // Saving again after a save sends again.
    EXPECT_TRUE(await(controller->save()));
    EXPECT_EQ(sentTo(QStringLiteral("/api/reader/save-judgment")).size(), 2u);

    const struct {
        standin::FaultRule fault;
        QString text;
    } failures[] = {
        {standin::FaultRule::reply("POST", "/api/reader/save-judgment", 200, "{}"),
         QStringLiteral("Couldn't save the judgment.")},
        {standin::FaultRule::reply("POST", "/api/reader/save-judgment", 200,
                                   R"({"success":false,"error":"Quota full."})"),
         QStringLiteral("Quota full.")},
        {standin::FaultRule::reply("POST", "/api/reader/save-judgment", 200, "<html/>", "text/html"),
         CaseLawDecoding::kDecodingFailure},
    };
    for (const auto& f : failures) {
        server().faults().add(f.fault);
        EXPECT_FALSE(await(controller->save()));
        EXPECT_EQ(controller->saveState(), SaveState::failed(f.text));
    }
    // A project that is not the caller's space is refused by the backend, in its words.
    auto stranger = ResearchController::create(BackendContext(baseUrl(), researchToken(token(user))),
                                               QUuid::createUuid(), QStringLiteral("Elsewhere"));
    await(stranger->select(researchCard(QStringLiteral("sc_judgments"), 101)));
    EXPECT_FALSE(await(stranger->save()));
    EXPECT_EQ(stranger->saveState(), SaveState::failed(QStringLiteral("That project is not on the server.")));
}

// A save started from a screen keeps running after the screen lets go of the controller. It still
// reports the project id, then frees the controller, and exactly one upload lands in the space.
TEST_F(ResearchControllerTest, ASaveOutlivesItsScreenAndStillReports) {
    pickFirst(QStringLiteral("bail"));
    std::optional<QUuid> savedInto;
    auto onSaved = [&savedInto](QUuid id) {
        savedInto = id;
    };
    // What the screen's save button starts: the task keeps the controller, not the screen.
    [](std::shared_ptr<ResearchController> c, std::function<void(QUuid)> report) -> QCoro::Task<> {
        if (co_await c->save())
            report(c->projectId());
    }(controller, onSaved);
    std::weak_ptr<ResearchController> weak = controller;
    controller.reset(); // the screen goes away mid-request
    // The running task's reference is the only thing keeping the controller alive here.
    EXPECT_FALSE(weak.expired());
    ASSERT_TRUE(waitUntil([&] { return savedInto.has_value(); }));
    EXPECT_EQ(*savedInto, projectId);
    // Once the task finishes, its copy goes, and the controller with it.
    EXPECT_TRUE(waitUntil([&] { return weak.expired(); }));
    const QJsonArray uploads = server()
                                   .library()
                                   .spaceContents(user, projectId.toString(QUuid::WithoutBraces).toUpper())
                                   ->value(QStringLiteral("uploads"))
                                   .toArray();
    EXPECT_EQ(uploads.size(), 1);
}

} // namespace
