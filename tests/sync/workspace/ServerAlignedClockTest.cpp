#include "core/ServerAlignedClock.h"

#include "core/Clock.h"
#include "sync/workspace/WireTime.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using std::chrono::milliseconds;

// A device clock `skew` off the server's, and replies the server dates in whole seconds.
struct Link {
    QDateTime server = QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0, 250), Qt::UTC);
    qint64 skewMs = 0;
    std::shared_ptr<ManualClock> local;
    std::shared_ptr<ServerAlignedClock> clock;

    explicit Link(qint64 skew) : skewMs(skew) {
        local = std::make_shared<ManualClock>(server.addMSecs(skewMs));
        clock = std::make_shared<ServerAlignedClock>(local);
    }
    void pass(qint64 ms) {
        server = server.addMSecs(ms);
        local->advance(milliseconds(ms));
    }
    // A request that takes `toServer` ms to arrive and `back` ms for its reply to return.
    void reply(qint64 toServer, qint64 back) {
        const QDateTime left = local->now();
        pass(toServer);
        const QDateTime date = WireTime::truncated(server);
        pass(back);
        clock->observe(date, left, local->now());
    }
    qint64 errorMs() const { return server.msecsTo(clock->now()); }
};

TEST(ServerAlignedClock, KnowsNothingBeforeTheFirstReply) {
    Link link(600'000);
    EXPECT_EQ(link.clock->now(), link.local->now());
    EXPECT_FALSE(link.clock->offset());
    EXPECT_FALSE(link.clock->uncertainty());
}

TEST(ServerAlignedClock, ComesWithinASecondOfTheServerAndNarrowsWithMoreReplies) {
    for (qint64 skew : {600'000LL, -180'000LL, 0LL, 1'500LL}) {
        Link link(skew);
        link.reply(40, 40);
        EXPECT_LE(std::abs(link.errorMs()), link.clock->uncertainty()->count()) << skew;
        EXPECT_LE(std::abs(link.errorMs()), 600) << skew;
        // Replies dated at other points of their seconds narrow the bounds.
        for (int i = 0; i < 12; ++i) {
            link.pass(1'000 + 137 * i % 1000);
            link.reply(20, 20);
            EXPECT_LE(std::abs(link.errorMs()), link.clock->uncertainty()->count()) << skew;
        }
        EXPECT_LE(link.clock->uncertainty()->count(), 300) << skew;
        EXPECT_LE(std::abs(link.errorMs()), 300) << skew;
        // The clock sleeps on the device's own time.
        EXPECT_EQ(link.clock->local(), link.local);
    }
}

TEST(ServerAlignedClock, StartsAgainWhenAClockJumps) {
    Link link(30'000);
    for (int i = 0; i < 6; ++i) {
        link.reply(30, 30);
        link.pass(777);
    }
    // The device clock is set back by 90 seconds: stamps are off until the next reply...
    link.local->set(link.local->now().addSecs(-90));
    link.skewMs -= 90'000;
    EXPECT_NEAR(double(link.errorMs()), -90'000.0, 1'000.0);
    // ...which no longer fits what the earlier ones said, so the estimate starts from it.
    link.reply(30, 30);
    EXPECT_LE(std::abs(link.errorMs()), 600);
}

TEST(ServerAlignedClock, IgnoresRepliesThatSayTooLittle) {
    struct Case {
        const char* name;
        std::function<void(Link&)> reply;
    };
    const std::vector<Case> cases = {
        {"a reply slower than the longest round trip",
         [](Link& l) {
             l.reply(20'000, ServerAlignedClock::kMaxRoundTrip.count());
         }},
        {"the device clock went back a second during the request",
         [](Link& l) {
             const QDateTime left = l.local->now();
             l.clock->observe(WireTime::truncated(l.server), left, left.addMSecs(-1'000));
         }},
        {"no date",
         [](Link& l) {
             l.clock->observe(QDateTime(), l.local->now(), l.local->now());
         }},
    };
    for (const auto& c : cases) {
        Link link(120'000);
        c.reply(link);
        EXPECT_FALSE(link.clock->offset()) << c.name;
    }
}

TEST(ServerAlignedClock, FollowsTheServerHoweverFarOffButNotADateBeforeItsTime) {
    Link reset(-400LL * 24 * 3600 * 1000); // a device whose clock was reset to over a year ago
    reset.reply(30, 30);
    EXPECT_LE(std::abs(reset.errorMs()), 600);

    Link link(0);
    const QDateTime left = link.local->now();
    link.clock->observe(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC), left, left.addMSecs(50));
    EXPECT_FALSE(link.clock->offset());
}

} // namespace
