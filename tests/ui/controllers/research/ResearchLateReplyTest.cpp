/*
 * Drives ResearchController against HeldReplyServer so that replies arrive late and out of order.
 * Requests are numbered by arrival: each test waits for a count, then answers chosen indices. The
 * tests check that a reply for a pick that has since been replaced changes neither the detail nor
 * the PDF location nor the save state, though it still ends loading and completes its own task.
 * Two cards from different sources play the earlier and the later pick.
 */
#include "HeldReplyServer.h"
#include "ResearchTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using SaveState = ResearchController::SaveState;

// Replies are held back and released in the order a test chooses.
class ResearchLateReplyTest : public ::testing::Test {
protected:
    HeldReplyServer backend;
    // Declared after backend, so backend.url() already has its port when this initializer runs.
    std::shared_ptr<ResearchController> controller =
        ResearchController::create(BackendContext(backend.url(), researchToken(QStringLiteral("t"))),
                                   QUuid::createUuid(), QStringLiteral("P"));

    const CaseCard first = researchCard(QStringLiteral("sc_judgments"), 1, QStringLiteral("First"));
    const CaseCard second = researchCard(QStringLiteral("hc_judgments"), 2, QStringLiteral("Second"));

    void waitForRequests(qsizetype count) {
        // Polls until the held list reaches count, so later indices refer to requests that have
        // been received.
        ASSERT_TRUE(waitUntil([&] { return backend.count() >= count; }));
    }
    // Builds the smallest judgment reply the controller accepts, with only a title.
    static QByteArray judgmentReply(const QString& title) {
        return QJsonDocument(QJsonObject{{"judgment", QJsonObject{{"title", title}}}})
            .toJson(QJsonDocument::Compact);
    }
};

TEST_F(ResearchLateReplyTest, ARecordForAnEarlierPickIsDropped) {
    // Request 0 is the judgment for first and request 1 the judgment for second. Only the latest
    // pick's reply is used, whichever order they are answered in.
    auto a = controller->select(first);
    waitForRequests(1);
    auto b = controller->select(second);
    waitForRequests(2);

    backend.answer(1, judgmentReply(QStringLiteral("Second")));
    await(std::move(b));
    ASSERT_TRUE(controller->detail());
    EXPECT_EQ(controller->detail()->title, QStringLiteral("Second"));
    EXPECT_FALSE(controller->loadingDetail());

    // The late reply for first is dropped: both the detail and the selection stay on second.
    backend.answer(0, judgmentReply(QStringLiteral("First")));
    await(std::move(a));
    EXPECT_EQ(controller->detail()->title, QStringLiteral("Second"));
    EXPECT_EQ(controller->selected()->id(), second.id());

    // Held the other way round: the earlier reply lands first and is dropped, the pick stays loading.
    auto c = controller->select(first);
    waitForRequests(3);
    auto d = controller->select(second);
    waitForRequests(4);
    // Request 2, for first, is dropped, and the detail keeps loading for second.
    backend.answer(2, judgmentReply(QStringLiteral("First")));
    await(std::move(c));
    EXPECT_FALSE(controller->detail());
    EXPECT_TRUE(controller->loadingDetail());
    // An "error" key without a success flag becomes the detail error and ends loading.
    backend.answer(3, R"({"error":"Withdrawn."})");
    await(std::move(d));
    EXPECT_EQ(controller->detailError(), QStringLiteral("Withdrawn."));
    EXPECT_FALSE(controller->loadingDetail());
}

// Request 1 is A's PDF and request 2 is B's judgment. loadPdf for B is refused while A's fetch
// runs, A's location is dropped but still ends loading, and B's own fetch goes out as request 3
// with B's id.
TEST_F(ResearchLateReplyTest, APdfLocationForAnEarlierPickIsDroppedAndEndsLoading) {
    auto pickA = controller->select(first);
    waitForRequests(1);
    backend.answer(0, judgmentReply(QStringLiteral("First")));
    await(std::move(pickA));

    auto pdfA = controller->loadPdf();
    waitForRequests(2);
    EXPECT_TRUE(controller->loadingPdf());
    auto pickB = controller->select(second);
    waitForRequests(3);
    backend.answer(2, judgmentReply(QStringLiteral("Second")));
    await(std::move(pickB));
    // While A's request runs, B's PDF cannot be asked for.
    await(controller->loadPdf());
    EXPECT_EQ(backend.count(), 3);

    backend.answer(1, R"({"url":"http://127.0.0.1:9/first.pdf","rendered":true})");
    await(std::move(pdfA));
    EXPECT_FALSE(controller->pdfURL()) << "A's location is not shown for B";
    EXPECT_FALSE(controller->pdfRendered());
    EXPECT_FALSE(controller->loadingPdf()) << "the dropped reply still ends the fetch";

    auto pdfB = controller->loadPdf();
    waitForRequests(4);
    // B's PDF request carries B's case id of 2.
    EXPECT_EQ(QJsonDocument::fromJson(backend.held().at(3).body).object().value("id").toInteger(), 2);
    backend.answer(3, R"({"url":"http://127.0.0.1:9/second.pdf"})");
    await(std::move(pdfB));
    EXPECT_EQ(controller->pdfURL(), QUrl(QStringLiteral("http://127.0.0.1:9/second.pdf")));
}

// A save for the previous pick still resolves its task with the backend's result, but once the
// pick changes, the visible save state stays idle for the new pick, on success and failure alike.
TEST_F(ResearchLateReplyTest, ASaveForAnEarlierPickStillReportsButLeavesTheNewPickIdle) {
    auto pickA = controller->select(first);
    waitForRequests(1);
    backend.answer(0, judgmentReply(QStringLiteral("First")));
    await(std::move(pickA));

    auto save = controller->save();
    waitForRequests(2);
    EXPECT_EQ(controller->saveState(), SaveState::saving());
    auto pickB = controller->select(second);
    // Picking B resets the save state before any reply arrives.
    EXPECT_EQ(controller->saveState(), SaveState::idle());

    backend.answer(1, R"({"success":true})");
    EXPECT_TRUE(await(std::move(save))) << "the judgment was saved into the project";
    EXPECT_EQ(controller->saveState(), SaveState::idle()) << "B was not saved";

    // A failure for the earlier pick is dropped the same way.
    auto retry = controller->save();
    waitForRequests(4);
    auto pickA2 = controller->select(first);
    backend.answer(3, R"({"success":false,"error":"No."})");
    EXPECT_FALSE(await(std::move(retry)));
    EXPECT_EQ(controller->saveState(), SaveState::idle());
    backend.answer(2, judgmentReply(QStringLiteral("Second")));
    // Request 2, B's judgment, is answered while first is picked. The test then waits for request
    // 4, first's judgment.
    waitForRequests(5);
    backend.answer(4, judgmentReply(QStringLiteral("First")));
    await(std::move(pickB));
    await(std::move(pickA2));
    EXPECT_EQ(controller->detail()->title, QStringLiteral("First"));
}

} // namespace
