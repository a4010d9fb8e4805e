#include "ApiTestSupport.h"
#include "core/ApiRequestFrame.h"
#include "core/HttpDate.h"
#include "core/ServerAlignedClock.h"

namespace {

TEST(HttpDate, ReadsTheDateHeaderForms) {
    const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    struct Case {
        const char* text;
        std::optional<QDateTime> time;
    };
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", expected},
        {"  Sun, 06 Nov 1994 08:49:37 GMT ", expected},
        {"Sun, 06 Nov 1994 10:49:37 +0200", expected},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"Sun, 36 Nov 1994 08:49:37 GMT", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = parseHttpDate(QByteArray(c.text));
        EXPECT_EQ(read, c.time) << c.text;
        if (read)
            EXPECT_EQ(read->timeSpec(), Qt::UTC) << c.text;
    }
}

using ApiServerTime = ApiTest;

// Every reply carries the stand-in's time, injected faults included, and the frame reads it.
TEST_F(ApiServerTime, TheFrameReadsTheDateOfEveryReply) {
    server().context().advanceClockMs(-7'200'000);
    faults().add(standin::FaultRule::replyError(QStringLiteral("GET"), QStringLiteral("/api/reader/cases"),
                                                503, QStringLiteral("Down.")));
    const ApiSession session{baseUrl(), tokens().provider(), nullptr, {}};
    for (const char* path : {"api/reader/spaces", "api/reader/cases"}) {
        const ApiRequest request = ApiRequestFrame::backendRequest(session, "GET", QString::fromLatin1(path));
        const auto reply = await(ApiRequestFrame::send(session, request));
        ASSERT_TRUE(reply) << path;
        ASSERT_TRUE(reply->date) << path;
        EXPECT_LE(std::abs(reply->date->secsTo(server().context().now())), 2) << path;
    }
}

// The stand-in dates every reply on its own clock; a sync reply brings a device clock that is
// ten minutes slow to it.
TEST_F(ApiServerTime, SyncRepliesBringTheDeviceClockToTheServers) {
    server().context().advanceClockMs(123'456);
    auto local = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc().addSecs(-600));
    auto aligned = std::make_shared<ServerAlignedClock>(local);
    APISyncTransport api = transport();
    api.setServerClock(aligned);
    ASSERT_TRUE(await(api.pull(QUuid::createUuid(), 0)));

    ASSERT_TRUE(aligned->offset());
    EXPECT_LE(std::abs(aligned->now().msecsTo(server().context().now())), 1'500);

    // Copies share the clock; a transport without one measures nothing.
    APISyncTransport copy = api;
    EXPECT_EQ(copy.serverClock(), aligned);
    EXPECT_FALSE(transport().serverClock());
}

} // namespace
