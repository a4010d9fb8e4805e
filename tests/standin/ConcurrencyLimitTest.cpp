#include "ConcurrencyLimit.h"

#include "ServedConnection.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Places shared fairly, on a clock the test moves. Each place is taken as a served connection of its
// own (one end of a socket pair), so that a place taken back shows as that connection ended.
namespace {

using namespace standin;

class Holder {
public:
    Holder() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds); }
    ~Holder() {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Takes a place as this connection's request; whether one was given.
    bool take(ConcurrencyLimit& limit, const QStringList& keys) {
        m_connection = ServedConnection::begin(m_fds[0]);
        auto taken = limit.take(keys);
        if (std::holds_alternative<ConcurrencyLimit::Place>(taken))
            place = std::get<ConcurrencyLimit::Place>(std::move(taken));
        return place != nullptr;
    }

    // Whether the connection was ended (shut down) by a place taken back.
    bool ended() const {
        pollfd p{m_fds[1], POLLIN, 0};
        char byte = 0;
        return ::poll(&p, 1, 0) == 1 && ::recv(m_fds[1], &byte, 1, MSG_DONTWAIT) == 0;
    }

    ConcurrencyLimit::Place place;

private:
    int m_fds[2] = {-1, -1};
    std::shared_ptr<ServedConnection> m_connection;
};

// Places are given back by the last holder, per key and in all.
TEST(ConcurrencyLimitTest, PlacesAreCountedPerKeyAndInAll) {
    qint64 now = 0;
    ConcurrencyLimit limit({3, 2, 1000}, QStringLiteral("Busy."), [&] { return now; });
    auto take = [&](const QStringList& keys) -> ConcurrencyLimit::Place {
        auto taken = limit.take(keys);
        if (const auto* busy = std::get_if<Busy>(&taken)) {
            EXPECT_EQ(busy->message, QStringLiteral("Busy."));
            return nullptr;
        }
        return std::get<ConcurrencyLimit::Place>(taken);
    };
    auto a1 = take({QStringLiteral("a")});
    auto a2 = take({QStringLiteral("a")});
    ASSERT_TRUE(a1 && a2);
    EXPECT_FALSE(take({QStringLiteral("a")}));
    auto anyone = take({});
    ASSERT_TRUE(anyone);
    auto copy = a1;
    a1.reset();
    EXPECT_FALSE(take({QStringLiteral("a")})); // the copy still holds it
    copy.reset();
    EXPECT_TRUE(take({QStringLiteral("a")}));
    // A place outlives its limit safely.
    ConcurrencyLimit::Place late;
    {
        ConcurrencyLimit shortLived({1, 1, 1000}, QString(), [] { return qint64(0); });
        late = std::get<ConcurrencyLimit::Place>(shortLived.take({QStringLiteral("x")}));
    }
    late.reset();
}

// Who takes a place back from whom, and when: each step takes a place at a time on the clock (or is
// refused), after giving one back if it says; the steps whose places were taken back are listed.
TEST(ConcurrencyLimitTest, ANewcomerTakesAPlaceBackFromAGroupAheadOfItsOwn) {
    struct Step {
        QStringList keys;
        qint64 at;
        bool given;
        int drop = -1; // a step whose place is given back first
    };
    const QString a = QStringLiteral("owner-a"), b = QStringLiteral("owner-b"), c = QStringLiteral("owner-c"),
                  d = QStringLiteral("owner-d");
    const QString link = QStringLiteral("link-1"), other = QStringLiteral("link-2");
    const struct {
        const char* name;
        ConcurrencyLimit::Limits limits;
        std::vector<Step> steps;
        std::set<size_t> takenBack;
    } cases[] = {
        {"one link holds all: another owner takes its newest place back at once, the link none",
         {2, 2, 2000},
         {{{a, link}, 0, true},
          {{a, link}, 0, true},
          {{a, link}, 0, false},
          {{b, link}, 0, true},
          {{a, link}, 0, false}},
         {1}},
        {"the same owner's other link, too",
         {2, 2, 2000},
         {{{a, link}, 0, true}, {{a, link}, 0, true}, {{a, other}, 0, true}},
         {1}},
        {"one place ahead: only once held for a turn, the one held longest",
         {2, 1, 2000},
         {{{a}, 0, true}, {{b}, 500, true}, {{c}, 1999, false}, {{c}, 2000, true}},
         {0}},
        {"the account that lost a place takes none within a turn, not even a free one",
         {2, 1, 2000},
         {{{a}, 0, true},
          {{b}, 0, true},
          {{c}, 2000, true}, // one place ahead, held for a turn: a's, held longest
          {{a}, 2500, false, 2},
          {{d}, 2500, true},
          {{a}, 4000, true}},
         {0, 1}},
        {"equal shares take nothing from each other",
         {2, 2, 2000},
         {{{a}, 0, true}, {{b}, 0, true}, {{a}, 10'000, false}},
         {}},
        {"an account at its own limit is refused while places are free",
         {3, 1, 2000},
         {{{a}, 0, true}, {{a}, 0, false}},
         {}},
    };
    for (const auto& c : cases) {
        qint64 now = 0;
        ConcurrencyLimit limit(c.limits, QStringLiteral("Busy."), [&] { return now; });
        std::vector<std::unique_ptr<Holder>> holders;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            now = c.steps[i].at;
            if (c.steps[i].drop >= 0)
                holders[size_t(c.steps[i].drop)]->place.reset();
            holders.push_back(std::make_unique<Holder>());
            EXPECT_EQ(holders.back()->take(limit, c.steps[i].keys), c.steps[i].given)
                << c.name << ", step " << i;
        }
        for (size_t i = 0; i < holders.size(); ++i)
            EXPECT_EQ(holders[i]->ended(), c.takenBack.count(i) == 1) << c.name << ", step " << i;
    }
}

// A request past what a slow client can stretch (its body in, the server at work) keeps its place.
TEST(ConcurrencyLimitTest, APlaceKeptForItsRequestIsNotTakenBack) {
    qint64 now = 0;
    ConcurrencyLimit limit({1, 1, 2000}, QString(), [&] { return now; });
    Holder working;
    ASSERT_TRUE(working.take(limit, {QStringLiteral("a")}));
    ServedConnection::current()->keepPlaces();
    now = 60'000;
    Holder newcomer;
    EXPECT_FALSE(newcomer.take(limit, {QStringLiteral("b")}));
    EXPECT_FALSE(working.ended());
}

} // namespace
