#include "ActsTestSupport.h"
#include "FaultRule.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QUrlQuery>

namespace {

using standin::FaultRule;
using namespace standin;

using ActsControllerSearch = ActsStandinTest;
using ActsControllerOpen = ActsStandinTest;
using ActsControllerSave = ActsStandinTest;

ActHit hitFor(const QString& actid, std::optional<QString> sectionNo) {
    ActHit hit;
    hit.id = 99;
    hit.actid = actid;
    hit.sectionNo = std::move(sectionNo);
    return hit;
}

TEST_F(ActsControllerSearch, ShortTextOnlySetsTheNoteAndScopeSetsTheActType) {
    auto controller = makeController();
    await(controller->search(QStringLiteral("  ab \n")));
    EXPECT_EQ(controller->note(), ActsController::kTooShort);
    EXPECT_TRUE(controller->submitted().isEmpty());
    EXPECT_TRUE(requestsTo("/api/acts/search").empty());

    const struct {
        ActsController::Scope scope;
        std::optional<QString> actType;
    } cases[] = {{ActsController::Scope::All, std::nullopt},
                 {ActsController::Scope::Central, QStringLiteral("CENTRAL")},
                 {ActsController::Scope::State, QStringLiteral("STATE")}};
    for (const auto& c : cases) {
        server().clearRequests();
        controller->setScope(c.scope);
        await(controller->search(QStringLiteral(" dowry death ")));
        EXPECT_EQ(controller->submitted(), "dowry death");
        const auto sent = requestsTo("/api/acts/search");
        ASSERT_EQ(sent.size(), 1u);
        const QUrlQuery query(sent[0].query);
        EXPECT_EQ(query.queryItemValue("query", QUrl::FullyDecoded), "dowry death");
        EXPECT_EQ(query.hasQueryItem("actType"), c.actType.has_value());
        if (c.actType) {
            EXPECT_EQ(query.queryItemValue("actType"), *c.actType);
        }
    }
}

TEST_F(ActsControllerSearch, OneSearchAtATimeAndAShortTextStillSetsTheNote) {
    auto controller = makeController();
    const int hold = server().faults().add(FaultRule::hold("GET", "/api/acts/search"));
    auto first = controller->search(QStringLiteral("bail"));
    ASSERT_TRUE(controller->searching());
    await(controller->search(QStringLiteral("dowry")));
    EXPECT_EQ(controller->submitted(), "bail");
    await(controller->search(QStringLiteral("ab")));
    EXPECT_EQ(controller->note(), ActsController::kTooShort);
    EXPECT_TRUE(controller->searching());
    server().faults().release(hold);
    await(std::move(first));
    EXPECT_FALSE(controller->searching());
    EXPECT_EQ(requestsTo("/api/acts/search").size(), 1u);
    EXPECT_FALSE(controller->results().isEmpty());
}

TEST_F(ActsControllerSearch, EmptyFailedAndErrorStatusReplies) {
    const struct {
        const char* name;
        FaultRule rule;
        qsizetype results;
        QString note;
    } cases[] = {
        {"no hits, error text",
         FaultRule::reply("GET", "/api/acts/search", 200, R"({"results": [], "error": "Nothing here."})"), 0,
         QStringLiteral("Nothing here.")},
        {"no hits, no error", FaultRule::reply("GET", "/api/acts/search", 200, R"({"success": true})"), 0,
         ActsController::kNoMatch},
        {"500 with hits",
         FaultRule::reply("GET", "/api/acts/search", 500, R"({"results": [{"id": 1}, {"id": 2}]})"),
         2,
         {}},
        {"html error page",
         FaultRule::reply("GET", "/api/acts/search", 502, "<html>down</html>", "text/html"), 0,
         ActsController::kSearchFailed + QStringLiteral("The reply is not valid JSON: illegal value.")},
        {"wrong-typed success",
         FaultRule::reply("GET", "/api/acts/search", 200, R"({"success": "yes", "results": []})"), 0,
         ActsController::kSearchFailed +
             QStringLiteral("Expected a boolean at \"success\" but found a string.")},
    };
    for (const auto& c : cases) {
        auto controller = makeController();
        server().faults().add(c.rule);
        await(controller->search(QStringLiteral("bail")));
        EXPECT_EQ(controller->results().size(), c.results) << c.name;
        EXPECT_EQ(controller->note().value_or(QString()), c.note) << c.name;
        EXPECT_FALSE(controller->searching()) << c.name;
    }
}

TEST_F(ActsControllerSearch, ASuccessfulSearchClosesTheOpenActAndAFailedOneKeepsIt) {
    auto controller = makeController();
    controller->setScope(ActsController::Scope::All);
    await(controller->search(QStringLiteral("eviction")));
    ASSERT_FALSE(controller->results().isEmpty());
    await(controller->open(controller->results().first()));
    ASSERT_TRUE(controller->selected());

    server().faults().add(
        FaultRule::closeConnection("GET", "/api/acts/search").repeated(2)); // Qt retries a GET once
    await(controller->search(QStringLiteral("bail")));
    EXPECT_TRUE(controller->results().isEmpty());
    EXPECT_TRUE(controller->note()->startsWith(ActsController::kSearchFailed));
    EXPECT_TRUE(controller->selected());
    EXPECT_FALSE(controller->sections().isEmpty());

    await(controller->search(QStringLiteral("bail")));
    EXPECT_FALSE(controller->results().isEmpty());
    EXPECT_FALSE(controller->selected());
    EXPECT_TRUE(controller->sections().isEmpty());
    EXPECT_FALSE(controller->detail());
    EXPECT_FALSE(controller->currentSection());
}

TEST_F(ActsControllerSearch, MajorActsLoadOnceAndAgainAfterAnEmptyReply) {
    auto controller = makeController();
    server().faults().add(FaultRule::reply("GET", "/api/acts/central-acts", 200, R"({"success": true})"));
    await(controller->loadMajorActs());
    EXPECT_TRUE(controller->majorActs().isEmpty());
    auto first = controller->loadMajorActs();
    auto second = controller->loadMajorActs();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(requestsTo("/api/acts/central-acts").size(), 2u);
    EXPECT_EQ(controller->majorActs().first().actid, StatuteIds::kPenalCode);
    await(controller->loadMajorActs());
    EXPECT_EQ(requestsTo("/api/acts/central-acts").size(), 2u);
    EXPECT_FALSE(controller->loadingMajor());
}

TEST_F(ActsControllerOpen, TheHitsSectionNumberChoosesWhereTheActOpens) {
    const struct {
        std::optional<QString> hitSection;
        const char* start;
    } cases[] = {
        {QStringLiteral("12a"), "12A"},
        {QStringLiteral(" 12A "), "12A"},
        {QStringLiteral("12"), "12"},
        {QStringLiteral("14"), "1"},
        {std::nullopt, "1"},
        {QStringLiteral("15b"), "15B"},
    };
    for (const auto& c : cases) {
        auto controller = makeController();
        controller->setWithinQuery(QStringLiteral("rent"));
        await(controller->open(hitFor(StatuteIds::kRentControl, c.hitSection)));
        ASSERT_TRUE(controller->currentSection());
        EXPECT_EQ(controller->currentSection()->sectionNo, c.start);
        EXPECT_EQ(controller->sections().size(), 5);
        EXPECT_TRUE(controller->withinQuery().isEmpty());
        EXPECT_EQ(controller->detail()->stateName, "Maharashtra");
    }
}

TEST_F(ActsControllerOpen, AMajorActOpensAsACentralHitAtItsFirstSection) {
    auto controller = makeController();
    await(controller->loadMajorActs());
    await(controller->openMajor(controller->majorActs().at(1)));
    ASSERT_TRUE(controller->selected());
    EXPECT_EQ(controller->selected()->actType, "CENTRAL");
    EXPECT_EQ(controller->selected()->id, 0);
    EXPECT_EQ(controller->selected()->actTitle, "Code of Criminal Procedure, 1973");
    EXPECT_EQ(controller->currentSection()->sectionNo, "1");

    await(controller->openMajor(controller->majorActs().at(4))); // listed without sections
    EXPECT_TRUE(controller->sections().isEmpty());
    EXPECT_FALSE(controller->currentSection());
    EXPECT_EQ(controller->detail()->actTitle, "Sample Repealing and Amending Act, 2019");
}

TEST_F(ActsControllerOpen, OpeningAnotherActClearsTheSectionShownAndAFailureIsKept) {
    auto controller = makeController();
    await(controller->open(hitFor(StatuteIds::kPenalCode, QStringLiteral("302"))));
    ASSERT_EQ(controller->currentSection()->sectionNo, "302");

    server().faults().add(
        FaultRule::closeConnection("GET", "/api/acts/acts/" + StatuteIds::kRentControl).repeated(2));
    auto opening = controller->open(hitFor(StatuteIds::kRentControl, QStringLiteral("12A")));
    EXPECT_TRUE(controller->loadingAct());
    EXPECT_FALSE(controller->currentSection())
        << "the Penal Code's section must not stay under the new header";
    EXPECT_FALSE(controller->shownSection());
    await(std::move(opening));
    EXPECT_FALSE(controller->loadingAct());
    EXPECT_EQ(controller->selected()->actid, StatuteIds::kRentControl);
    EXPECT_TRUE(controller->sections().isEmpty());
    EXPECT_FALSE(controller->currentSection());
    ASSERT_TRUE(controller->note());
    EXPECT_TRUE(controller->note()->startsWith(ActsController::kOpenFailed));
    ASSERT_TRUE(controller->actFailure());
    EXPECT_TRUE(controller->note()->endsWith(*controller->actFailure()));

    await(controller->open(hitFor(StatuteIds::kRentControl, QStringLiteral("12A"))));
    EXPECT_FALSE(controller->actFailure());
    EXPECT_EQ(controller->currentSection()->sectionNo, "12A");
}

TEST_F(ActsControllerOpen, ALateReplyForAnActNoLongerSelectedIsDropped) {
    auto controller = makeController();
    const int hold =
        server().faults().add(FaultRule::hold("GET", "/api/acts/acts/" + StatuteIds::kPenalCode));
    auto slow = controller->open(hitFor(StatuteIds::kPenalCode, QStringLiteral("302")));
    await(controller->open(hitFor(StatuteIds::kDowryProhibition, QStringLiteral("3"))));
    server().faults().release(hold); // the older reply comes back last
    ASSERT_TRUE(waitUntil([this] { return finishedReplies() == 2; }));
    await(std::move(slow));
    EXPECT_EQ(controller->selected()->actid, StatuteIds::kDowryProhibition);
    EXPECT_EQ(controller->detail()->actTitle, "Dowry Prohibition Act, 1961");
    EXPECT_EQ(controller->sections().size(), 4);
    EXPECT_EQ(controller->currentSection()->sectionNo, "3");
    EXPECT_FALSE(controller->loadingAct());
}

TEST_F(ActsControllerOpen, AnActReplyWithoutSectionsOpensEmpty) {
    auto controller = makeController();
    server().faults().add(
        FaultRule::reply("GET", "/api/acts/acts/x", 200, R"({"act": {"act_title": "Only a title"}})"));
    controller->setWithinQuery(QStringLiteral("12"));
    await(controller->open(hitFor(QStringLiteral("x"), QStringLiteral("1"))));
    EXPECT_TRUE(controller->sections().isEmpty());
    EXPECT_FALSE(controller->currentSection());
    EXPECT_EQ(controller->detail()->actTitle, "Only a title");
    EXPECT_TRUE(controller->withinQuery().isEmpty());
}

TEST_F(ActsControllerOpen, ClosingTheControllerMidRequestIsQuiet) {
    auto controller = makeController();
    const int hold =
        server().faults().add(FaultRule::hold("GET", "/api/acts/acts/" + StatuteIds::kPenalCode));
    auto opening = controller->open(hitFor(StatuteIds::kPenalCode, std::nullopt));
    auto searching = controller->search(QStringLiteral("bail"));
    controller.reset();
    server().faults().release(hold);
    await(std::move(opening));
    await(std::move(searching));
    ASSERT_TRUE(waitUntil([this] { return finishedReplies() == 2; }));
}

TEST(ActsControllerSections, FilterKeepsNumberPrefixesAndHeadingOrBodyMatches) {
    const QList<ActSection> sections = {
        sectionNumbered(1, "3", "Definitions", "nothing here"),
        sectionNumbered(2, "120", "Conspiracy"),
        sectionNumbered(3, "7", "Within 12 months"),
        sectionNumbered(4, "9", "Other", "Body mentions 12 days"),
        sectionNumbered(5, "412"),
        sectionNumbered(6, "12A", "THEFT"),
    };
    auto ids = [](const QList<ActSection>& kept) {
        QList<qint64> result;
        for (const ActSection& s : kept)
            result << s.id;
        return result;
    };
    EXPECT_EQ(ids(ActsController::filterSections(sections, QStringLiteral("12"))),
              (QList<qint64>{2, 3, 4, 6}));
    EXPECT_EQ(ids(ActsController::filterSections(sections, QStringLiteral("   \n"))),
              (QList<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ids(ActsController::filterSections(sections, QStringLiteral(" Theft "))), (QList<qint64>{6}));
    EXPECT_EQ(ids(ActsController::filterSections(sections, QStringLiteral("12a"))), (QList<qint64>{6}));
    EXPECT_TRUE(ActsController::filterSections(sections, QStringLiteral("zzz")).isEmpty());
}

// Thousands of sections are filtered on the thread pool, not between two frames of the window; a
// keystroke's result that comes after the next keystroke, or after another Act opened, is dropped.
TEST_F(ActsControllerOpen, ALargeActIsFilteredOffTheWindowsThreadAndOnlyTheNewestFilterLands) {
    auto controller = makeController();
    await(controller->open(hitFor(StatuteIds::kMunicipalByelaws, QStringLiteral("1"))));
    ASSERT_EQ(controller->sections().size(), StatuteIds::kByelawSections);
    ASSERT_EQ(controller->filteredSections().size(), StatuteIds::kByelawSections);
    QSignalSpy changed(controller.get(), &ActsController::filteredSectionsChanged);

    // The pool held busy, so that both keystrokes' filters wait there.
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore busy;
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&busy] { busy.acquire(); });
    controller->setWithinQuery(QStringLiteral("41"));
    controller->setWithinQuery(QStringLiteral("drain"));
    EXPECT_EQ(changed.count(), 0) << "nothing filtered on the window's thread";
    busy.release(pool->maxThreadCount());
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1) << "the first keystroke's result was dropped";
    EXPECT_EQ(controller->filteredSections(),
              ActsController::filterSections(controller->sections(), QStringLiteral("drain")));
    EXPECT_LT(controller->filteredSections().size(), StatuteIds::kByelawSections);
    EXPECT_FALSE(controller->filteredSections().isEmpty());

    // Emptying the filter shows every section at once.
    controller->setWithinQuery(QString());
    EXPECT_EQ(controller->filteredSections().size(), StatuteIds::kByelawSections);

    // A filter still being worked out when another Act opens never lands on it.
    controller->setWithinQuery(QStringLiteral("41"));
    await(controller->open(hitFor(StatuteIds::kRentControl, QStringLiteral("1"))));
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(controller->filteredSections(), controller->sections());
    EXPECT_EQ(controller->sections().size(), 5);
}

TEST_F(ActsControllerOpen, SteppingMovesThroughAllSectionsWithinTheirEnds) {
    auto controller = makeController();
    await(controller->open(hitFor(StatuteIds::kRentControl, QStringLiteral("1"))));
    controller->setWithinQuery(QStringLiteral("15B")); // stepping ignores the filter
    EXPECT_FALSE(controller->canStep(-1));
    controller->step(-1);
    EXPECT_EQ(controller->currentSection()->sectionNo, "1");
    QStringList visited;
    while (controller->canStep(1)) {
        controller->step(1);
        visited << *controller->currentSection()->sectionNo;
    }
    EXPECT_EQ(visited, (QStringList{"12", "12A", "13", "15B"}));
    controller->step(1);
    EXPECT_EQ(controller->currentSection()->sectionNo, "15B");
    controller->setCurrentSection(sectionNumbered(-1, "elsewhere"));
    EXPECT_FALSE(controller->canStep(1));
    controller->step(-1);
    EXPECT_EQ(controller->currentSection()->sectionNo, "elsewhere");
}

TEST_F(ActsControllerOpen, SectionsSentWithoutIdsStillStepOneByOne) {
    auto controller = makeController();
    server().faults().add(
        FaultRule::reply("GET", "/api/acts/acts/no-ids", 200,
                         R"({"sections": [{"section_no": "1"}, {"section_no": "2"}, {"section_no": "3"}]})"));
    await(controller->open(hitFor(QStringLiteral("no-ids"), std::nullopt)));
    controller->step(1);
    controller->step(1);
    EXPECT_EQ(controller->currentSection()->sectionNo, "3");
    EXPECT_EQ(controller->positionOf(*controller->currentSection()), 2);
}

TEST_F(ActsControllerSave, OutcomesOfASave) {
    const QString space = server().library().createSpace(userId, standin::SpaceSeed{});
    auto controller = makeController();
    await(controller->open(hitFor(StatuteIds::kPenalCode, QStringLiteral("302"))));
    const ActSection section = *controller->currentSection();

    EXPECT_EQ(await(controller->saveSection(section, QUuid(space))), std::nullopt);

    const struct {
        const char* name;
        std::optional<FaultRule> rule;
        QString expected;
    } cases[] = {
        {"401 whatever the body",
         FaultRule::reply("POST", "/api/reader/save-act-section", 401, R"({"success": true})"),
         ActsController::kVerifyEmail},
        {"not successful, no error",
         FaultRule::reply("POST", "/api/reader/save-act-section", 200, R"({"success": false})"),
         ActsController::kSaveFailed},
        {"missing success", FaultRule::reply("POST", "/api/reader/save-act-section", 500, R"({})"),
         ActsController::kSaveFailed},
        {"refused with a text", std::nullopt, QStringLiteral("No such project.")},
        {"not JSON", FaultRule::reply("POST", "/api/reader/save-act-section", 200, "oops", "text/plain"),
         QStringLiteral("The reply is not valid JSON: illegal value.")},
    };
    for (const auto& c : cases) {
        if (c.rule)
            server().faults().add(*c.rule);
        const QUuid target = c.rule ? QUuid(space) : QUuid::createUuid();
        EXPECT_EQ(await(controller->saveSection(section, target)), c.expected) << c.name;
    }

    // An unverified email account sends no token: the stand-in answers 401.
    auto unverified = makeController(false);
    const auto refused = await(unverified->saveSection(section, QUuid(space)));
    EXPECT_EQ(refused, ActsController::kVerifyEmail);
}

} // namespace
