/*
 * Tests AskController's case quick actions and its JSON-to-text formatter. Each action posts the
 * linked case number to its own path without asking for an event stream, adds the action's title
 * as the user message and the formatted reply as the answer. Fault rules replace the timeline
 * reply to check how reply shapes, failures and error statuses become text, and formatAnswerValue
 * is called directly for each JSON kind.
 */
#include "AskTestSupport.h"
#include "FaultRule.h"

#include <QJsonArray>

namespace {

using standin::FaultRule;

class AskQuickActionTest : public AskFixture {};

TEST_F(AskQuickActionTest, EachActionPostsTheCaseNumberToItsPathAndShowsTheCaseFiles) {
    const struct {
        CaseQuickAction action;
        const char* path;
        const char* title;
        const char* expected; // part of the answer
    } cases[] = {
        {CaseQuickAction::Summary, "/api/case-intelligence/summary", "Summary", "case: Sharma v. State"},
        {CaseQuickAction::Timeline, "/api/case-intelligence/timeline", "Timeline", "• 11 January 2024 — "},
        {CaseQuickAction::Contradictions, "/api/case-intelligence/contradictions", "Contradictions",
         "No two case files give different dates"},
        {CaseQuickAction::HearingBrief, "/api/case-intelligence/hearing-brief", "Hearing Brief",
         "documents:    • FIR"},
    };
    auto controller = makeController();
    for (const auto& c : cases) {
        await(controller->runQuickAction(c.action));
        const auto sent = sentTo(QString::fromLatin1(c.path));
        ASSERT_EQ(sent.size(), 1u) << c.path;
        // The body carries only the case number under "cnr", without the space id or any question.
        EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"cnr", cnr}}));
        // Quick actions take a single JSON reply, so an Accept header asking for an event stream
        // must not be present.
        EXPECT_FALSE(sent[0].hasHeader(QStringLiteral("Accept")) &&
                     sent[0].header(QStringLiteral("Accept")) == QStringLiteral("text/event-stream"));
        const auto& messages = controller->messages();
        // The action's title is the user message, just before the answer.
        EXPECT_EQ(messages[messages.size() - 2].text, QString::fromUtf8(c.title));
        EXPECT_TRUE(lastAnswer(*controller).text.contains(QString::fromUtf8(c.expected)))
            << c.path << ":\n"
            << lastAnswer(*controller).text.toStdString();
    }
}

// Several key choices are checked here: "summary" wins over "brief"; a null answer still counts as
// present and prints "<null>"; with no answer key the fallback sentence is used; "success" only
// counts when it is the boolean true; and an HTML 500 gives the generic error sentence.
TEST_F(AskQuickActionTest, RepliesBecomeReadableText) {
    const struct {
        const char* name;
        FaultRule rule;
        QString text;
    } cases[] = {
        {"array",
         FaultRule::reply("POST", "/api/case-intelligence/timeline", 200,
                          R"({"success":true,"timeline":["Arrest","Charge-sheet"]})"),
         "• Arrest\n• Charge-sheet"},
        {"object, upper case first",
         FaultRule::reply(
             "POST", "/api/case-intelligence/timeline", 200,
             R"({"success":true,"summary":{"next_hearing":"2 May","Issues":["Parity","Delay"]}})"),
         "Issues:\n   • Parity\n   • Delay\nnext hearing: 2 May"},
        {"summary wins over brief",
         FaultRule::reply("POST", "/api/case-intelligence/timeline", 200,
                          R"({"success":true,"brief":"B","summary":"S"})"),
         "S"},
        {"empty text stays empty",
         FaultRule::reply("POST", "/api/case-intelligence/timeline", 200, R"({"success":true,"summary":""})"),
         ""},
        {"null counts as present",
         FaultRule::reply("POST", "/api/case-intelligence/timeline", 200,
                          R"({"success":true,"answer":null})"),
         "<null>"},
        {"no answer key",
         FaultRule::reply("POST", "/api/case-intelligence/timeline", 200, R"({"success":true})"),
         "Done, but the response was empty."},
        {"failure with its sentence",
         FaultRule::reply("POST", "/api/case-intelligence/timeline", 200,
                          R"({"success":false,"error":"No documents yet."})"),
         "No documents yet."},
        {"success as text is no success",
         FaultRule::reply("POST", "/api/case-intelligence/timeline", 200,
                          R"({"success":"true","summary":"S"})"),
         "The AI service returned an error."},
        {"HTML 500",
         FaultRule::reply("POST", "/api/case-intelligence/timeline", 500, "<html>oops</html>", "text/html"),
         "The AI service returned an error."},
    };
    for (const auto& c : cases) {
        auto controller = makeController();
        const int rule = server().faults().add(c.rule);
        await(controller->runQuickAction(CaseQuickAction::Timeline));
        server().faults().remove(rule);
        EXPECT_EQ(lastAnswer(*controller).text, c.text) << c.name;
        EXPECT_TRUE(lastAnswer(*controller).sources.isEmpty());
    }
}

// A missing case number (nullopt) sends nothing and adds no message, but an empty string is still
// posted and the backend answers that no such case exists.
TEST_F(AskQuickActionTest, WithoutACaseNumberNothingHappensButAnEmptyOneIsSent) {
    auto unlinked = AskController::create(context(), spaceId, std::nullopt, chatFile());
    await(unlinked->runQuickAction(CaseQuickAction::Summary));
    EXPECT_TRUE(unlinked->messages().isEmpty());
    EXPECT_TRUE(sentTo(QStringLiteral("/api/case-intelligence/summary")).empty());

    auto empty = makeController(QString(""));
    await(empty->runQuickAction(CaseQuickAction::Summary));
    EXPECT_EQ(lastAnswer(*empty).text, QStringLiteral("No case with that CNR."));
}

TEST_F(AskQuickActionTest, AnotherUsersCaseIsNotAnswered) {
    // The token belongs to a different user, so the backend treats the case number as unknown.
    auto controller = AskController::create(
        BackendContext(baseUrl(), askToken(token(QStringLiteral("intruder")))), spaceId, cnr, chatFile());
    await(controller->runQuickAction(CaseQuickAction::Timeline));
    EXPECT_EQ(lastAnswer(*controller).text, QStringLiteral("No case with that CNR."));
}

// The JSON text is wrapped in an array so that bare scalars parse, since QJsonDocument only takes
// an array or object at the top.
TEST(AskAnswerValue, FormatsEveryJsonKind) {
    const auto json = [](const char* text) {
        return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
    };
    // Objects list their keys in byte order, then show each underscore as a space: "A" (65), "_x"
    // (95), "a_b" and "b" give "A", " x", "a b", "b". Integers keep every digit within 64 bits,
    // while 9223372036854775808 is one past that and prints as a double. Nested lists indent by
    // three spaces, and a nested object follows its key on the same line.
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"("plain *text*")", "plain *text*"},
        {"true", "1"},
        {"false", "0"},
        {"null", "<null>"},
        {"42", "42"},
        {"-3", "-3"},
        {"2.5", "2.5"},
        {"1e3", "1000"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775808", "9.22337203685478e+18"},
        {"1e300", "1e+300"},
        {"-1e300", "-1e+300"},
        {"[]", ""},
        {"{}", ""},
        {R"(["a", 1, null])", "• a\n• 1\n• <null>"},
        {R"({"b":1,"_x":2,"A":3,"a_b":4})", "A: 3\n x: 2\na b: 4\nb: 1"},
        {R"({"outer":{"inner":"v"}})", "outer:    inner: v"},
        {R"([["x","y"]])", "•    • x\n   • y"},
        {R"({"k":["x","y"]})", "k:\n   • x\n   • y"},
        {R"({"k":{"m":["x"]}})", "k:    m:       • x"},
    };
    // Each case's JSON text is printed with its failure so a broken case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(AskController::formatAnswerValue(json(c.json)), QString::fromUtf8(c.text)) << c.json;
}

} // namespace
