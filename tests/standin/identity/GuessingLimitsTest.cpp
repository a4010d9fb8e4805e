#include "IdentityFixture.h"
#include "identity/AttemptLimits.h"

#include <QUrlQuery>
#include <functional>
#include <future>
#include <thread>

using standin::identity::AttemptLimits;

namespace {

using GuessingLimitsTest = IdentityFixture;

// Passwords and firm keys could be guessed without end. Wrong guesses now count per account (and
// per client) as wrong phone codes do, for addresses and numbers without an account alike, so
// that the limit does not tell which exist; the right secret is refused too until the window ends.
TEST_F(GuessingLimitsTest, WrongPasswordsAndKeysAreLimitedPerAccount) {
    ASSERT_EQ(createAccount(QStringLiteral("known@example.com"), QStringLiteral("right-secret")).status, 200);
    ASSERT_EQ(post("/identity/dev/firm-keys", {{"phone", "+919822233344"}, {"key", "right-key-1"}}).status,
              200);
    auto signIn = [&](const char* email, const char* password) {
        return post("/identity/sign-in", {{"email", email}, {"password", password}}).status;
    };
    auto devToken = [&](const char* phone, const char* key) {
        return post("/api/reader-auth/dev-token", {{"phone", phone}, {"devKey", key}}).status;
    };
    const struct {
        const char* name;
        std::function<int(const char* secret)> attempt;
        int wrongStatus;
        const char* right; // the right secret, or none for an account that does not exist
    } cases[] = {
        {"a password account", [&](const char* s) { return signIn("known@example.com", s); }, 400,
         "right-secret"},
        {"an unknown address", [&](const char* s) { return signIn("nobody@example.com", s); }, 400, nullptr},
        {"a firm key", [&](const char* s) { return devToken("+919822233344", s); }, 401, "right-key-1"},
        {"a number without a key", [&](const char* s) { return devToken("+919800000000", s); }, 401, nullptr},
    };
    for (const auto& c : cases) {
        // Each case within a window of the rate over all addresses.
        server().context().advanceClock(AttemptLimits::kOverallGuessWindowSeconds);
        for (int i = 0; i < AttemptLimits::kMaxWrongGuessesPerAccount; ++i)
            ASSERT_EQ(c.attempt("a-wrong-guess"), c.wrongStatus) << c.name << ", guess " << i;
        EXPECT_EQ(c.attempt("a-wrong-guess"), 429) << c.name;
        if (c.right)
            EXPECT_EQ(c.attempt(c.right), 429) << c.name;
    }
    server().context().advanceClock(AttemptLimits::kGuessWindowSeconds);
    EXPECT_EQ(signIn("known@example.com", "right-secret"), 200);
    EXPECT_EQ(devToken("+919822233344", "right-key-1"), 200);
}

// Reset mails had no limit: hundreds of mails a second filled the outbox. Each address has a few in
// its window, whether or not it has an account.
TEST_F(GuessingLimitsTest, ResetMailsAreLimitedPerAddress) {
    ASSERT_EQ(createAccount(QStringLiteral("known@example.com"), QStringLiteral("right-secret")).status, 200);
    for (const char* email : {"known@example.com", "nobody@example.com"}) {
        for (int i = 0; i < AttemptLimits::kMaxSendsPerRecipient; ++i)
            ASSERT_EQ(post("/identity/password-reset", {{"email", email}}).status, 200) << email;
        EXPECT_EQ(post("/identity/password-reset", {{"email", email}}).status, 429) << email;
    }
    EXPECT_EQ(
        standin::identity::Outbox(server().context()).messages(QStringLiteral("known@example.com")).size(),
        size_t(AttemptLimits::kMaxSendsPerRecipient));
}

// The limit was checked before the password's hash and counted after it: 64 wrong passwords sent at
// once were all judged. Each guess is counted before it is judged.
TEST_F(GuessingLimitsTest, GuessesSentAtOnceAreCountedBeforeTheyAreJudged) {
    ASSERT_EQ(createAccount(QStringLiteral("owner@example.com"), QStringLiteral("right-secret")).status, 200);
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<int> statuses(64);
    std::vector<std::thread> guessers;
    for (size_t i = 0; i < statuses.size(); ++i)
        guessers.emplace_back([&, i] {
            start.wait();
            statuses[i] =
                post("/identity/sign-in", {{"email", "owner@example.com"}, {"password", "a-wrong-guess"}})
                    .status;
        });
    go.set_value();
    for (auto& guesser : guessers)
        guesser.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), AttemptLimits::kMaxWrongGuessesPerAccount);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429),
              qsizetype(statuses.size()) - AttemptLimits::kMaxWrongGuessesPerAccount);
}

// Every client is 127.0.0.1, so a limit over all addresses is everyone's. A flood at made-up
// addresses spent it and held the owner back: a right password or firm key was answered 429 for as
// long as the flood lasted, and a real person's reset or sign-up for up to a minute. Guesses at
// made-up addresses now have a share of their own, and mails and sign-ups count over all addresses
// only when a mail goes out or the address is in use.
TEST_F(GuessingLimitsTest, AFloodAtMadeUpAddressesNeverHoldsAnOwnerBack) {
    ASSERT_EQ(createAccount(QStringLiteral("owner@example.com"), QStringLiteral("right-secret")).status, 200);
    ASSERT_EQ(post("/identity/dev/firm-keys", {{"phone", "+919822233344"}, {"key", "right-key-1"}}).status,
              200);
    auto made = [](const char* form, int i) {
        return QString::fromLatin1(form).arg(i);
    };
    const struct {
        const char* name;
        int flood;        // attempts at made-up addresses
        int floodRefused; // of which answered 429
        std::function<int(int i)> elsewhere;
        std::function<int()> owner; // the owner's own, which must pass
    } cases[] = {
        {"passwords", AttemptLimits::kMaxGuessesOverall + 5, 5,
         [&](int i) {
             return post("/identity/sign-in",
                         {{"email", made("nobody%1@example.com", i)}, {"password", "guess"}})
                 .status;
         },
         [&] {
             return post("/identity/sign-in", {{"email", "owner@example.com"}, {"password", "right-secret"}})
                 .status;
         }},
        {"firm keys", AttemptLimits::kMaxGuessesOverall + 5, 5,
         [&](int i) {
             return post("/api/reader-auth/dev-token",
                         {{"phone", made("+9198000%1", 10000 + i)}, {"devKey", "k"}})
                 .status;
         },
         [&] {
             return post("/api/reader-auth/dev-token",
                         {{"phone", "+919822233344"}, {"devKey", "right-key-1"}})
                 .status;
         }},
        {"reset mails", AttemptLimits::kMaxSendsOverall + 5, 0,
         [&](int i) {
             return post("/identity/password-reset", {{"email", made("nobody%1@example.com", i)}}).status;
         },
         [&] {
             return post("/identity/password-reset", {{"email", "owner@example.com"}}).status;
         }},
        {"sign-ups", AttemptLimits::kMaxAccountsOverall + 5, 0,
         [&](int i) {
             return createAccount(made("new%1@example.com", i), QStringLiteral("secret-12")).status;
         },
         [&] {
             return createAccount(QStringLiteral("real-person@example.com"), QStringLiteral("secret-12"))
                 .status;
         }},
    };
    for (const auto& c : cases) {
        server().context().advanceClock(AttemptLimits::kOverallWindowSeconds);
        int refused = 0;
        for (int i = 0; i < c.flood; ++i)
            refused += c.elsewhere(i) == 429;
        EXPECT_EQ(refused, c.floodRefused) << c.name;
        EXPECT_EQ(c.owner(), 200) << c.name;
    }
}

// A wrong guess at an account during such a flood is answered as one at a made-up address is
// (429), so that the answer does not tell which addresses have accounts; once the flood's share is
// free again it is answered as wrong.
TEST_F(GuessingLimitsTest, DuringAFloodAWrongGuessAtAnAccountIsAnsweredAsAMadeUpOne) {
    ASSERT_EQ(createAccount(QStringLiteral("owner@example.com"), QStringLiteral("right-secret")).status, 200);
    auto signIn = [&](const QString& email, const char* password) {
        return post("/identity/sign-in", {{"email", email}, {"password", password}}).status;
    };
    for (int i = 0; i < AttemptLimits::kMaxGuessesOverall; ++i)
        ASSERT_EQ(signIn(QStringLiteral("nobody%1@example.com").arg(i), "guess"), 400) << i;
    EXPECT_EQ(signIn(QStringLiteral("nobody-more@example.com"), "guess"), 429);
    EXPECT_EQ(signIn(QStringLiteral("owner@example.com"), "a-wrong-guess"), 429);
    server().context().advanceClock(AttemptLimits::kOverallGuessWindowSeconds);
    EXPECT_EQ(signIn(QStringLiteral("owner@example.com"), "a-wrong-guess"), 400);
}

// What does cost or tell something real is still limited over all addresses, and then for every
// attempt alike: guesses at accounts (a password tried at many accounts), mails that go out, sign-ups
// at addresses in use (each tells that the address has an account), codes sent to any number.
TEST_F(GuessingLimitsTest, AttemptsAtAccountsAreLimitedOverAllAddressesForEveryoneAlike) {
    for (int i = 0; i < AttemptLimits::kMaxGuessesOverall; ++i)
        ASSERT_EQ(
            createAccount(QStringLiteral("user%1@example.com").arg(i), QStringLiteral("secret-12")).status,
            200);
    ASSERT_EQ(createAccount(QStringLiteral("owner@example.com"), QStringLiteral("right-secret")).status, 200);
    auto account = [](int i) {
        return QStringLiteral("user%1@example.com").arg(i % AttemptLimits::kMaxGuessesOverall);
    };
    const struct {
        const char* name;
        int overallMax;
        qint64 window;
        std::function<int(int i)> atAccounts; // the i-th attempt that counts over all addresses
        std::function<int()> madeUp;          // then refused too
        std::function<int()> owner;           // and the owner's, until the window has passed
    } cases[] = {
        {"passwords", AttemptLimits::kMaxGuessesOverall, AttemptLimits::kOverallGuessWindowSeconds,
         [&](int i) {
             return post("/identity/sign-in", {{"email", account(i)}, {"password", "guess"}}).status;
         },
         [&] {
             return post("/identity/sign-in", {{"email", "nobody@example.com"}, {"password", "guess"}})
                 .status;
         },
         [&] {
             return post("/identity/sign-in", {{"email", "owner@example.com"}, {"password", "right-secret"}})
                 .status;
         }},
        {"reset mails", AttemptLimits::kMaxSendsOverall, AttemptLimits::kOverallWindowSeconds,
         [&](int i) {
             return post("/identity/password-reset", {{"email", account(i)}}).status;
         },
         [&] {
             return post("/identity/password-reset", {{"email", "nobody@example.com"}}).status;
         },
         [&] {
             return post("/identity/password-reset", {{"email", "owner@example.com"}}).status;
         }},
        {"sign-ups at addresses in use", AttemptLimits::kMaxAccountsOverall,
         AttemptLimits::kOverallWindowSeconds,
         [&](int i) { return createAccount(account(i), QStringLiteral("secret-12")).status; },
         [&] {
             return createAccount(QStringLiteral("nobody@example.com"), QStringLiteral("secret-12")).status;
         },
         [&] {
             return createAccount(QStringLiteral("owner-two@example.com"), QStringLiteral("secret-12"))
                 .status;
         }},
        {"sms codes", AttemptLimits::kMaxSendsOverall, AttemptLimits::kOverallWindowSeconds,
         [&](int i) {
             return post("/api/phone/send-otp", {{"phone", QStringLiteral("+9198100%1").arg(10000 + i)}})
                 .status;
         },
         [&] {
             return post("/api/phone/send-otp", {{"phone", "+919800099999"}}).status;
         },
         [&] {
             return post("/api/phone/send-otp", {{"phone", "+919822233344"}}).status;
         }},
    };
    for (const auto& c : cases) {
        server().context().advanceClock(AttemptLimits::kOverallWindowSeconds);
        int passed = 0;
        for (int i = 0; i < c.overallMax + 1; ++i)
            passed += c.atAccounts(i) != 429;
        EXPECT_EQ(passed, c.overallMax) << c.name;
        EXPECT_EQ(c.madeUp(), 429) << c.name;
        EXPECT_EQ(c.owner(), 429) << c.name;
        server().context().advanceClock(c.window);
        EXPECT_EQ(c.owner(), 200) << c.name;
    }
}

// Several reset links of one account posted at once all changed the password, one after another.
// The first redeemed closes the others.
TEST_F(GuessingLimitsTest, OfResetLinksPostedAtOnceOnlyOneChangesThePassword) {
    ASSERT_EQ(createAccount(QStringLiteral("race@example.com"), QStringLiteral("old-secret")).status, 200);
    std::vector<std::string> codes;
    for (int i = 0; i < AttemptLimits::kMaxSendsPerRecipient; ++i) {
        ASSERT_EQ(post("/identity/password-reset", {{"email", "race@example.com"}}).status, 200);
        codes.push_back(QUrlQuery(QUrl(lastMessageTo(QStringLiteral("race@example.com"))->link))
                            .queryItemValue(QStringLiteral("code"))
                            .toStdString());
    }
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::thread> posters;
    std::vector<int> statuses(codes.size());
    for (size_t i = 0; i < codes.size(); ++i)
        posters.emplace_back([&, i] {
            start.wait();
            statuses[i] = postForm("/identity/reset",
                                   {{"code", codes[i]}, {"password", "new-secret-" + std::to_string(i)}})
                              .status;
        });
    go.set_value();
    for (auto& poster : posters)
        poster.join();

    const auto winner = std::find(statuses.begin(), statuses.end(), 200);
    ASSERT_NE(winner, statuses.end());
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), qsizetype(codes.size()) - 1);
    const std::string password = "new-secret-" + std::to_string(winner - statuses.begin());
    EXPECT_EQ(
        post("/identity/sign-in", {{"email", "race@example.com"}, {"password", password.c_str()}}).status,
        200);
}

} // namespace
