/*
 * Tests AskController's question path against the fixture's backend: the request that is posted,
 * how streamed events build the answer and its sources, how server faults and broken streams end
 * either as answer text or as a failure held beside the chat, and how the chat file is written and
 * read back. Each fault case adds its rule to the server before asking and removes it afterwards,
 * so a rule only shapes the reply it was made for. Most tests await the value that ask or retry
 * returns before checking the controller.
 */
#include "AskTestSupport.h"
#include "FaultRule.h"
#include "assistant/ChatFile.h"

namespace {

using standin::FaultRule;

class AskQuestionTest : public AskFixture {};

TEST_F(AskQuestionTest, AnswerStreamsFromTheSpacesDocumentsWithTheirPages) {
    auto controller = makeController();
    int updates = 0;
    // Counts messageUpdated emissions; more than three shows the answer was grown in several
    // pieces rather than set once.
    QObject::connect(controller.get(), &AskController::messageUpdated, [&] { ++updates; });
    await(controller->ask(QStringLiteral("When was the Applicant arrested?")));

    ASSERT_EQ(controller->messages().size(), 2);
    EXPECT_EQ(controller->messages()[0].role, AskMessage::Role::User);
    EXPECT_EQ(controller->messages()[0].text, QStringLiteral("When was the Applicant arrested?"));
    const AskMessage& answer = lastAnswer(*controller);
    EXPECT_EQ(answer.role, AskMessage::Role::Assistant);
    EXPECT_TRUE(answer.text.contains(QStringLiteral("arrested on 12 January 2024")))
        << answer.text.toStdString();
    ASSERT_FALSE(answer.sources.isEmpty());
    EXPECT_EQ(answer.sources.first().name, QStringLiteral("Bail Application"));
    EXPECT_EQ(answer.sources.first().pages.first(), 1);
    EXPECT_GT(updates, 3); // grown piece by piece
    EXPECT_FALSE(controller->busy());
    // Once the answer has finished there is no pending message id, unlike while it streams (see
    // OneOperationAtATime).
    EXPECT_FALSE(controller->pendingMessageId());

    const auto sent = sentTo(QStringLiteral("/api/reader/ask"));
    ASSERT_EQ(sent.size(), 1u);
    // The space id goes out upper-case and without braces, and "stream": true asks for an event
    // stream, which the Accept header below also requests.
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"spaceId", spaceId.toString(QUuid::WithoutBraces).toUpper()},
                                            {"question", "When was the Applicant arrested?"},
                                            {"stream", true}}));
    EXPECT_EQ(sent[0].header(QStringLiteral("Accept")), QStringLiteral("text/event-stream"));
    EXPECT_EQ(sent[0].header(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + userToken);

    // Saved once at the end (off the GUI thread): a new process reads the same chat.
    controller->waitForChatWrites();
    // A second controller opened on the same chat file sees the same messages; waitForChatWrites
    // above makes sure the save has finished before it reads.
    auto reopened = AskController::create(context(), spaceId, std::nullopt, chatFile());
    EXPECT_EQ(reopened->messages(), controller->messages());
}

TEST_F(AskQuestionTest, GrillMeSendsItsModeAndQuestionsThePassages) {
    auto controller = makeController();
    // Grill mode is sent as its own "mode" field beside the question text taken from
    // kGrillQuestion.
    await(controller->ask(QString::fromLatin1(AskController::kGrillQuestion),
                          QString::fromLatin1(AskController::kGrillMode)));
    const auto sent = sentTo(QStringLiteral("/api/reader/ask"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bodyOf(sent[0]).value("mode"), QStringLiteral("grill"));
    EXPECT_EQ(bodyOf(sent[0]).value("question"), QStringLiteral("Grill me on this case"));
    EXPECT_TRUE(lastAnswer(*controller).text.contains(QStringLiteral("How do you meet this?")));
}

TEST_F(AskQuestionTest, AnotherUsersSpaceIsRefused) {
    const QString other = QStringLiteral("someone-else");
    // A token for a different user: the backend's refusal sentence becomes the answer text, and no
    // sources come with it.
    auto controller = AskController::create(BackendContext(baseUrl(), askToken(token(other))), spaceId,
                                            std::nullopt, chatFile());
    await(controller->ask(QStringLiteral("arrested")));
    EXPECT_EQ(lastAnswer(*controller).text, QStringLiteral("No such space."));
    EXPECT_TRUE(lastAnswer(*controller).sources.isEmpty());
}

TEST_F(AskQuestionTest, RepliesAndBrokenStreamsEndInTheirSentences) {
    // An error body of over 5000 bytes is past what the controller reads of an error reply, so the
    // case expects the generic sentence with the status in place of the body's error.
    const QByteArray longBody = "{\"error\":\"" + QByteArray(5000, 'x') + "\"}";
    const QByteArray sources = R"(data: {"type":"sources","sources":[{"source":"FIR","pages":[2]}]})";
    // An empty text marks the cut-stream case, which the loop checks separately; sourceCount is
    // how many sources the answer must keep.
    const struct {
        const char* name;
        FaultRule rule;
        QString text;
        int sourceCount;
    } cases[] = {
        {"500 with a JSON error", FaultRule::replyError("POST", "/api/reader/ask", 500, "The model is busy."),
         "The model is busy.", 0},
        {"502 HTML page",
         FaultRule::reply("POST", "/api/reader/ask", 502, "<html><h1>Bad gateway</h1></html>", "text/html"),
         "The AI service returned an error (502) — try again.", 0},
        {"error body past the cap", FaultRule::reply("POST", "/api/reader/ask", 500, longBody),
         "The AI service returned an error (500) — try again.", 0},
        {"error event then more text",
         FaultRule::reply("POST", "/api/reader/ask", 200,
                          "data: {\"type\":\"delta\",\"text\":\"Half\"}\n\ndata: {\"type\":\"error\"}\n\n"
                          "data: {\"type\":\"delta\",\"text\":\" (late)\"}\n\n",
                          "text/event-stream"),
         "Something went wrong. (late)", 0},
        {"comments, other fields, CRLF and data without its blank",
         FaultRule::reply(
             "POST", "/api/reader/ask", 200,
             ": keep-alive\r\nevent: delta\r\nid: 1\r\ndata: {\"type\":\"delta\",\"text\":\"Hel\"}\r\n\r\n"
             "data:{\"type\":\"delta\",\"text\":\"XX\"}\r\n\r"
             "data: {\"type\":\"delta\",\"text\":\"lo\"}\r\rdata: [1]\n"
             "data: {\"type\":\"done\",\"answer\":\"\"}",
             "text/event-stream"),
         "Hello", 0},
        {"done replaces the streamed text",
         FaultRule::reply("POST", "/api/reader/ask", 200,
                          "data: {\"type\":\"delta\",\"text\":\"draft\"}\n"
                          "data: {\"type\":\"done\",\"answer\":\"Final.\"}\n",
                          "text/event-stream"),
         "Final.", 0},
        {"only sources",
         FaultRule::reply("POST", "/api/reader/ask", 200, sources + "\n\n", "text/event-stream"),
         "No answer came back — try again.", 1},
        {"cut after three deltas",
         FaultRule::cutStream("POST", "/api/reader/ask", 200,
                              sources + "\n\ndata: {\"type\":\"delta\",\"text\":\"one \"}\n\n"
                                        "data: {\"type\":\"delta\",\"text\":\"two \"}\n\n"
                                        "data: {\"type\":\"delta\",\"text\":\"three\"}\n\n"),
         "", 1},
    };
    for (const auto& c : cases) {
        auto controller = makeController();
        // Clearing first makes each case start from an empty chat, whatever an earlier case left
        // saved.
        controller->clearChat();
        // The returned id lets the rule be removed right after the question, so it cannot answer
        // the next case's request.
        const int rule = server().faults().add(c.rule);
        await(controller->ask(QStringLiteral("arrested")));
        server().faults().remove(rule);
        const AskMessage& answer = lastAnswer(*controller);
        // A cut stream can surface either as a reply error or as a lost connection, so either
        // failure wording is accepted while the three deltas stay as the answer.
        if (c.text.isEmpty()) {
            // The part that came stays as the answer; the break is said beside the chat.
            EXPECT_EQ(answer.text, QStringLiteral("one two three")) << c.name;
            ASSERT_TRUE(controller->failure().has_value()) << c.name;
            EXPECT_TRUE(
                controller->failure()->startsWith(QStringLiteral("Couldn't reach the AI service: ")) ||
                controller->failure() ==
                    QStringLiteral("Can't reach the server. Check your connection, then try again."))
                << c.name << ": " << controller->failure()->toStdString();
        } else {
            // Every other case ends normally: the reply's own sentence or a fallback sentence is
            // the answer and no failure is set, even for an error event or an HTTP error status.
            EXPECT_EQ(answer.text, c.text) << c.name;
            EXPECT_FALSE(controller->failure().has_value()) << c.name;
        }
        EXPECT_EQ(answer.sources.size(), c.sourceCount) << c.name;
        EXPECT_FALSE(controller->busy()) << c.name;
    }
}

// A failure is never kept in the chat as if it were the answer: the exchange leaves the chat, the
// failure is said beside it, and "Try again" asks the same question.
TEST_F(AskQuestionTest, NoConnectionIsSaidBesideTheChatNotStoredAsAnAnswer) {
    // Nothing answers on this loopback port, so the request cannot connect and the exchange is
    // dropped from the chat.
    auto controller = AskController::create(
        BackendContext(QUrl(QStringLiteral("http://127.0.0.1:1")), askToken(std::nullopt)), spaceId,
        std::nullopt, chatFile());
    await(controller->ask(QStringLiteral("arrested")));
    EXPECT_TRUE(controller->messages().isEmpty());
    EXPECT_EQ(controller->failure(),
              QStringLiteral("Can't reach the server. Check your connection, then try again."));
    EXPECT_FALSE(controller->busy());
    ASSERT_TRUE(controller->chatFilePath().has_value());
    // A fresh controller on the same chat file confirms the dropped exchange was never saved.
    auto reread = AskController::create(controller->context(), spaceId, std::nullopt, chatFile());
    EXPECT_TRUE(reread->messages().isEmpty()) << "nothing of the failure was written to the chat file";

    // Reachable again: Try again asks the same question and the failure goes.
    controller->setContext(BackendContext(baseUrl(), askToken(userToken)));
    await(controller->retry());
    EXPECT_FALSE(controller->failure().has_value());
    ASSERT_EQ(controller->messages().size(), 2);
    EXPECT_EQ(controller->messages().first().text, QStringLiteral("arrested"));
    EXPECT_FALSE(lastAnswer(*controller).text.isEmpty());
}

// While one answer runs, a second question and a quick action return without sending anything:
// only one request reaches the backend and the chat keeps its two messages.
TEST_F(AskQuestionTest, OneOperationAtATime) {
    auto controller = makeController();
    auto first = controller->ask(QStringLiteral("arrested"));
    ASSERT_TRUE(controller->busy());
    ASSERT_TRUE(controller->pendingMessageId());
    // The pending id is that of the assistant message already appended for the answer being
    // streamed.
    EXPECT_EQ(*controller->pendingMessageId(), lastAnswer(*controller).id);
    await(controller->ask(QStringLiteral("second")));
    await(controller->runQuickAction(CaseQuickAction::Summary));
    EXPECT_EQ(controller->messages().size(), 2);
    await(std::move(first));
    EXPECT_EQ(sentTo(QStringLiteral("/api/reader/ask")).size(), 1u);
    EXPECT_FALSE(controller->busy());
}

// Clearing while the answer streams leaves the chat empty after the stream ends, so the stream's
// later updates are not written back.
TEST_F(AskQuestionTest, ClearingWhileAnAnswerStreamsDropsItsLaterWrites) {
    auto controller = makeController();
    auto running = controller->ask(QStringLiteral("arrested"));
    controller->clearChat();
    await(std::move(running));
    EXPECT_TRUE(controller->messages().isEmpty());
    EXPECT_FALSE(controller->busy());
}

TEST_F(AskQuestionTest, ARunningAnswerFinishesAndSavesAfterEveryOtherHolderLetGo) {
    auto controller = makeController();
    const QString file = *controller->chatFilePath();
    auto running = controller->ask(QStringLiteral("parity"));
    // Dropping the test's controller does not stop the running ask: it still finishes and saves,
    // and the file then holds both messages.
    controller.reset();
    await(std::move(running));
    const QList<AskMessage> saved = ChatFile::read(file);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(saved[1].text.contains(QStringLiteral("parity")));
}

} // namespace
