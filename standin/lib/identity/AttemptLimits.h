#pragma once

#include <QString>

namespace standin {
class StandinContext;
class StandinDatabase;
} // namespace standin

namespace standin::identity {

// How often something may happen per key (a mobile number, an email address) within a window of
// time, and how often over all keys together: codes and mails sent, wrong codes, passwords and keys
// guessed, sign-ups at addresses in use. Counted in the database, so that the counts hold across
// connections and restarts.
//
// A key's own limit locks that address out for its window. Every client of the stand-in is this
// computer (127.0.0.1), so a limit per client would be one count for everyone. The limits over all
// keys are therefore short rates, and they count only what costs or tells something real: guesses
// at accounts and at made-up addresses apart, mails that go out, sign-ups at addresses in use. A
// flood at made-up addresses so never slows an owner down. Each is checked for every attempt alike,
// so that its answer does not tell which addresses have accounts.
class AttemptLimits {
public:
    // Per number or address: sends, and wrong codes, passwords and keys.
    static constexpr int kMaxSendsPerRecipient = 5;
    static constexpr qint64 kSendWindowSeconds = 600;
    static constexpr int kMaxWrongGuessesPerAccount = 10;
    static constexpr qint64 kGuessWindowSeconds = 3600;
    // Over all numbers and addresses: mails and codes sent (each kind on its own) and sign-ups at
    // addresses in use within the last kOverallWindowSeconds; passwords and keys judged within a
    // shorter window, those of accounts and those of made-up addresses each on their own, so that a
    // flood never has more than a few hashes running at once (each takes a core for tens of
    // milliseconds) and an owner caught in a flood at accounts waits seconds.
    static constexpr qint64 kOverallWindowSeconds = 60;
    static constexpr int kMaxSendsOverall = 20;
    static constexpr int kMaxAccountsOverall = 20;
    static constexpr qint64 kOverallGuessWindowSeconds = 10;
    static constexpr int kMaxGuessesOverall = 20;

    // Which limit refused an attempt.
    enum class Taken { yes, keyUsedUp, overallBusy };

    // How a guess at a key's secret is to be answered, once counted (takeGuess).
    enum class Guess {
        judge,        // counted: judge it, and answer as judged
        judgeQuietly, // counted, while the guesses at made-up keys are spent: judge it (a right
                      // one lets its owner in) and answer a wrong one as busy, as a made-up one is
        unjudged,     // a made-up key while their guesses are spent: counted against the key only,
                      // not judged, answered as busy
        lockedOut,    // the key's own guesses are used up: not counted, not judged
        busy,         // the guesses at accounts are spent over all: not counted, not judged
    };

    explicit AttemptLimits(StandinContext& context);
    static void ensureSchema(StandinDatabase& db);

    // How many times key was taken in its current window.
    qint64 count(const QString& key, qint64 windowSeconds);
    // Counts one more for key, unless it is at max in this window; whether it counted.
    bool take(const QString& key, int max, qint64 windowSeconds);

    // Counts one more for key (within its max and window) and for overallKey (within overallMax in
    // its window) at once, or neither when either is used up. With countOverall false, overallKey
    // is checked but not counted: the attempt costs nothing that the overall limit bounds (a reset
    // asked for an address without an account sends no mail).
    Taken takeBoth(const QString& key, int max, qint64 windowSeconds, const QString& overallKey,
                   int overallMax, qint64 overallWindowSeconds = kOverallWindowSeconds,
                   bool countOverall = true);

    // A guess at key's secret (a password, a firm key), counted before it is judged, so that
    // guesses made at once cannot all pass the check before any is counted; `known` says whether
    // the key has a secret at all. A right guess gives its turn back (rightGuess): only wrong ones
    // use the key's guesses up.
    Guess takeGuess(const QString& key, bool known);
    void rightGuess(const QString& key);

private:
    // Counts one less for key in its current window.
    void giveBack(const QString& key, qint64 windowSeconds);

    StandinContext& m_context;
};

} // namespace standin::identity
