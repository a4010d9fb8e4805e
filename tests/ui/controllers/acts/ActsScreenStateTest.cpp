/*
 * Exercises ActsScreenState, the screen layer over an ActsController, against a local test server:
 * query validation, the three copy actions and their timed toast, saving a section into a project,
 * and re-running a search when the scope changes. Every state comes from makeState, which always
 * shows the save action and gives the state a shared ManualClock, so toast expiry follows the test
 * advancing that clock rather than real time. Most tests first open the Penal Code at s. 302
 * through a hit. Server outcomes are shaped with fault rules and checked through the recorded
 * requests.
 */
#include "acts/ActsScreenState.h"

#include "ActsTestSupport.h"
#include "FaultRule.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using namespace standin;

class ActsScreenStateTest : public ActsStandinTest {
protected:
    // A project of nullopt means there is no save target. onDidSave is the callback the state runs
    // on a successful save. The controller comes from makeController, so it talks to the server as
    // the signed-in user.
    std::unique_ptr<ActsScreenState> makeState(std::optional<QUuid> project,
                                               std::function<void()> onDidSave = {}) {
        ActsScreenOptions options;
        options.saveTargetProject = project;
        options.onDidSave = std::move(onDidSave);
        options.showSaveAction = true;
        // The state reads time only from this clock, so toast deadlines move only when a test
        // calls advance.
        options.clock = m_clock;
        return std::make_unique<ActsScreenState>(makeController(), std::move(options));
    }
    // Opens the Penal Code at s. 302 through a search hit.
    void openPenalCode(ActsScreenState& state) {
        ActHit hit;
        hit.actid = StatuteIds::kPenalCode;
        hit.actTitle = QStringLiteral("Indian Penal Code");
        hit.actNumber = QStringLiteral("45");
        hit.enactmentDate = QStringLiteral("1860-10-06");
        hit.sectionNo = QStringLiteral("302");
        // The open is awaited, so the act and its section are loaded before the test copies or
        // saves anything.
        await(state.controller().open(hit));
    }
    // Reads the system clipboard that the copy actions write to. It persists between tests, so a
    // test that needs to prove nothing was written sets a known value first.
    static QString pasteboard() { return QGuiApplication::clipboard()->text(); }

    // The same clock object is handed to every state made here, so advancing it from the test
    // moves each state's own time.
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
};

// A query can be searched only if it has at least three characters after trimming. Tabs and
// no-break spaces at the ends are trimmed. A letter with a combining accent counts once, so two
// accented e's (four code units) fail and three pass.
TEST_F(ActsScreenStateTest, CanSearchCountsTrimmedCharacters) {
    auto state = makeState(std::nullopt);
    const struct {
        QString query;
        bool can;
    } cases[] = {{"ab", false},         {"  ab  ", false},         {"abc", true},
                 {"\tab\u00a0", false}, {"e\u0301e\u0301", false}, {"e\u0301e\u0301e\u0301", true}};
    for (const auto& c : cases) {
        state->setQuery(c.query);
        EXPECT_EQ(state->canSearch(), c.can) << c.query.toStdString();
    }
}

TEST_F(ActsScreenStateTest, CopiesPutTheTextsOnThePasteboardWithTheirToasts) {
    auto state = makeState(std::nullopt);
    openPenalCode(*state);
    // Stepping one section forward from s. 302 lands on s. 304B in the sample statute, as the
    // texts below show.
    state->stepSection(1); // s. 304B: every citation names the section being read

    state->copySectionText();
    // The section copy is the full citation with the Act number, a blank line, then the section's
    // body paragraphs separated by blank lines.
    EXPECT_EQ(pasteboard(),
              "s. 304B, Indian Penal Code, (Act No. 45 of 1860)\n\nSample text: a dowry death is the death "
              "of a woman "
              "within seven years of her marriage, in unnatural circumstances, where she was treated "
              "with cruelty in connection with a demand for dowry.\n\nThe punishment is "
              "imprisonment of not less than seven years, which may extend to imprisonment for life.");
    EXPECT_EQ(state->copied(), ActsScreenState::kSectionCopied);
    state->copySectionCitation();
    // One form for both citation buttons, the Act's number included.
    EXPECT_EQ(pasteboard(), "s. 304B, Indian Penal Code, (Act No. 45 of 1860)");
    EXPECT_EQ(state->copied(), ActsScreenState::kCitationCopied);
    // Two seconds after the citation copy the toast is gone. The kCitationCopied checked next
    // therefore comes from copyActCitation itself.
    m_clock->advance(std::chrono::seconds(2));
    ASSERT_FALSE(state->copied());
    state->copyActCitation();
    EXPECT_EQ(pasteboard(), "s. 304B, Indian Penal Code, (Act No. 45 of 1860)");
    EXPECT_EQ(state->copied(), ActsScreenState::kCitationCopied);
}

// The deadline is two seconds from the last change of the toast's text. Same text copied at 1500
// ms keeps the 2000 ms deadline, so it is gone at 2000 ms. A different text copied at 1000 ms
// moves the deadline to 3000 ms, so it still shows at 2500 ms and is gone at 3000 ms.
TEST_F(ActsScreenStateTest, TheToastGoesTwoSecondsAfterItsLastChange) {
    auto state = makeState(std::nullopt);
    openPenalCode(*state);
    state->copySectionText();
    m_clock->advance(std::chrono::milliseconds(1500));
    state->copySectionText(); // the same text: the wait is not restarted
    m_clock->advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(state->copied());

    state->copySectionText();
    m_clock->advance(std::chrono::seconds(1));
    state->copySectionCitation(); // a new text restarts the wait
    m_clock->advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(state->copied(), ActsScreenState::kCitationCopied);
    m_clock->advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(state->copied());
}

// One project space is created on the server for the user. Success runs onDidSave and shows
// kSaved. A 401 reply shows kVerifyEmail and a 500 reply shows kSaveFailed, and neither failure
// runs onDidSave again.
TEST_F(ActsScreenStateTest, SaveOutcomes) {
    const QString space = server().library().createSpace(userId, SpaceSeed{});
    int didSave = 0;
    auto state = makeState(QUuid(space), [&didSave] { ++didSave; });
    openPenalCode(*state);

    state->saveToProject();
    // saving() is already true when saveToProject returns, before the reply arrives.
    EXPECT_TRUE(state->saving());
    state->saveToProject(); // ignored while one is in flight
    ASSERT_TRUE(waitUntil([&] { return !state->saving(); }));
    EXPECT_EQ(state->copied(), ActsScreenState::kSaved);
    EXPECT_EQ(didSave, 1);
    // A single recorded request proves the second call at once sent nothing.
    EXPECT_EQ(requestsTo("/api/reader/save-act-section").size(), 1u);
    const auto uploads = server().library().spaceContents(userId, space)->value("uploads").toArray();
    ASSERT_EQ(uploads.size(), 1);
    // The uploaded document is titled by the short citation, without the Act number that the
    // copied citation carries.
    EXPECT_EQ(uploads.at(0).toObject().value("title"), "s. 302, Indian Penal Code");

    // The reply body here is arbitrary; the test shows the 401 status alone leads to the
    // verify-email message.
    server().faults().add(FaultRule::replyError("POST", "/api/reader/save-act-section", 401, "whatever"));
    state->saveToProject();
    ASSERT_TRUE(waitUntil([&] { return !state->saving(); }));
    EXPECT_EQ(state->copied(), ActsController::kVerifyEmail);
    EXPECT_EQ(didSave, 1);

    // A 500 with a body saying success false gives the general failure message rather than the
    // verify-email one.
    server().faults().add(
        FaultRule::reply("POST", "/api/reader/save-act-section", 500, R"({"success": false})"));
    state->saveToProject();
    ASSERT_TRUE(waitUntil([&] { return !state->saving(); }));
    EXPECT_EQ(state->copied(), ActsController::kSaveFailed);
    EXPECT_EQ(didSave, 1);
}

// With no target project the state shows kNoProject at once, never enters the saving state and
// sends no request.
TEST_F(ActsScreenStateTest, SavingWithoutAProjectSendsNothing) {
    auto state = makeState(std::nullopt);
    openPenalCode(*state);
    state->saveToProject();
    EXPECT_EQ(state->copied(), ActsScreenState::kNoProject);
    EXPECT_FALSE(state->saving());
    EXPECT_TRUE(requestsTo("/api/reader/save-act-section").empty());
}

TEST_F(ActsScreenStateTest, CopyAndSaveNeverActOnASectionOfAnotherAct) {
    const QString space = server().library().createSpace(userId, SpaceSeed{});
    auto state = makeState(QUuid(space));
    openPenalCode(*state);
    // A known clipboard value lets the check below prove that neither copy wrote anything.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // Another Act fails to load: nothing of the Penal Code may be copied or saved under its header.
    server().faults().add(FaultRule::reply("GET", "/api/acts/acts/" + StatuteIds::kRentControl, 200, "[]"));
    ActHit rent;
    rent.actid = StatuteIds::kRentControl;
    await(state->controller().open(rent));
    state->controller().setCurrentSection(sectionNumbered(3, "302")); // a stale write by the index
    // The current section now carries number 302 while the loaded act is Rent Control. All three
    // actions must therefore do nothing: the clipboard keeps "before", no toast shows and no save
    // starts.
    state->copySectionText();
    state->copySectionCitation();
    state->saveToProject();
    EXPECT_EQ(pasteboard(), "before");
    EXPECT_FALSE(state->copied());
    EXPECT_FALSE(state->saving());
    EXPECT_TRUE(requestsTo("/api/reader/save-act-section").empty());
}

// A hold rule keeps the save request waiting at the server while the state object is destroyed.
// After release, the save still completes and onDidSave runs, so completion does not need the
// state to be alive.
TEST_F(ActsScreenStateTest, ASaveOutlivesItsScreenAndStillReportsSuccess) {
    const QString space = server().library().createSpace(userId, SpaceSeed{});
    int didSave = 0;
    auto state = makeState(QUuid(space), [&didSave] { ++didSave; });
    openPenalCode(*state);
    const int hold = server().faults().add(FaultRule::hold("POST", "/api/reader/save-act-section"));
    state->saveToProject();
    // Waiting until the server holds the request makes the reset happen mid-flight rather than
    // before the request leaves.
    ASSERT_TRUE(waitUntil([&] { return server().faults().held(hold) == 1; }));
    state.reset();
    server().faults().release(hold);
    ASSERT_TRUE(waitUntil([&] { return didSave == 1; }));
}

// Before any search has been submitted, a scope change sends nothing. After one has run, a scope
// change re-submits the current query, giving two search requests in all.
TEST_F(ActsScreenStateTest, ScopeChangesSearchAgainOnlyAfterASearch) {
    auto state = makeState(std::nullopt);
    state->setQuery(QStringLiteral("bail"));
    state->controller().setScope(ActsController::Scope::All);
    state->scopeChanged();
    EXPECT_TRUE(requestsTo("/api/acts/search").empty());

    // runSuggestion both fills the query and starts the search; the wait below lets it finish.
    state->runSuggestion(QStringLiteral("section 482"));
    EXPECT_EQ(state->query(), "section 482");
    ASSERT_TRUE(waitUntil([&] { return !state->controller().searching(); }));
    EXPECT_EQ(state->controller().submitted(), "section 482");
    state->setQuery(QStringLiteral("dowry"));
    // The re-run uses the edited query text, not the suggestion that was submitted before.
    state->scopeChanged();
    ASSERT_TRUE(waitUntil([&] { return !state->controller().searching(); }));
    EXPECT_EQ(state->controller().submitted(), "dowry");
    EXPECT_EQ(requestsTo("/api/acts/search").size(), 2u);
}

} // namespace
