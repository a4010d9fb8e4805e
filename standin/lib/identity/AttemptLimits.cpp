#include "AttemptLimits.h"

#include "StandinContext.h"

namespace standin::identity {

namespace {
const QString kGuessPrefix = QStringLiteral("guess:");
const QString kGuessesAtAccounts = QStringLiteral("overall:guesses");
const QString kGuessesMadeUp = QStringLiteral("overall:guesses-made-up");
} // namespace

AttemptLimits::AttemptLimits(StandinContext& context) : m_context(context) {}

void AttemptLimits::ensureSchema(StandinDatabase& db) {
    db.executeScript(R"sql(
        CREATE TABLE IF NOT EXISTS identity_attempt_limits (
            key TEXT PRIMARY KEY,
            window_start INTEGER NOT NULL,
            used INTEGER NOT NULL);
    )sql");
}

qint64 AttemptLimits::count(const QString& key, qint64 windowSeconds) {
    const auto rows =
        m_context.db().query("SELECT window_start, used FROM identity_attempt_limits WHERE key = ?1", {key});
    if (!rows || rows->empty())
        return 0;
    const qint64 now = m_context.now().toSecsSinceEpoch();
    return rows->front()[0].toLongLong() + windowSeconds <= now ? 0 : rows->front()[1].toLongLong();
}

bool AttemptLimits::take(const QString& key, int max, qint64 windowSeconds) {
    const qint64 now = m_context.now().toSecsSinceEpoch();
    return m_context.db().transaction([&](StandinDatabase& db) {
        const auto rows =
            db.query("SELECT window_start, used FROM identity_attempt_limits WHERE key = ?1", {key});
        const bool current = rows && !rows->empty() && rows->front()[0].toLongLong() + windowSeconds > now;
        const qint64 used = current ? rows->front()[1].toLongLong() : 0;
        if (used >= max)
            return false;
        db.execute(
            "INSERT INTO identity_attempt_limits (key, window_start, used) VALUES (?1, ?2, ?3) "
            "ON CONFLICT(key) DO UPDATE SET window_start = excluded.window_start, used = excluded.used",
            {key, current ? rows->front()[0].toLongLong() : now, used + 1});
        return true;
    });
}

void AttemptLimits::giveBack(const QString& key, qint64 windowSeconds) {
    m_context.db().execute("UPDATE identity_attempt_limits SET used = used - 1 "
                           "WHERE key = ?1 AND used > 0 AND window_start + ?2 > ?3",
                           {key, windowSeconds, m_context.now().toSecsSinceEpoch()});
}

AttemptLimits::Taken AttemptLimits::takeBoth(const QString& key, int max, qint64 windowSeconds,
                                             const QString& overallKey, int overallMax,
                                             qint64 overallWindowSeconds, bool countOverall) {
    // Most attempts of a flood find a limit used up: they are refused on a read, without waiting for
    // the write turn that everyone's writes share. A read differs from the count only by attempts
    // still in flight; one it lets on is checked again below.
    if (count(key, windowSeconds) >= max)
        return Taken::keyUsedUp;
    if (count(overallKey, overallWindowSeconds) >= overallMax)
        return Taken::overallBusy;
    // One write turn: the checks and the counts are not interleaved with another request's.
    return m_context.db().transaction([&](StandinDatabase&) {
        if (count(key, windowSeconds) >= max)
            return Taken::keyUsedUp;
        if (count(overallKey, overallWindowSeconds) >= overallMax)
            return Taken::overallBusy;
        take(key, max, windowSeconds);
        if (countOverall)
            take(overallKey, overallMax, overallWindowSeconds);
        return Taken::yes;
    });
}

AttemptLimits::Guess AttemptLimits::takeGuess(const QString& key, bool known) {
    // The key's own count, and the share of guesses at accounts: checked for every guess alike,
    // counted for one at an account.
    switch (takeBoth(kGuessPrefix + key, kMaxWrongGuessesPerAccount, kGuessWindowSeconds, kGuessesAtAccounts,
                     kMaxGuessesOverall, kOverallGuessWindowSeconds, known)) {
    case Taken::keyUsedUp:
        return Guess::lockedOut;
    case Taken::overallBusy:
        return Guess::busy;
    case Taken::yes:
        break;
    }
    if (!known)
        return take(kGuessesMadeUp, kMaxGuessesOverall, kOverallGuessWindowSeconds) ? Guess::judge
                                                                                    : Guess::unjudged;
    return count(kGuessesMadeUp, kOverallGuessWindowSeconds) >= kMaxGuessesOverall ? Guess::judgeQuietly
                                                                                   : Guess::judge;
}

void AttemptLimits::rightGuess(const QString& key) {
    m_context.db().transaction([&](StandinDatabase&) {
        giveBack(kGuessPrefix + key, kGuessWindowSeconds);
        giveBack(kGuessesAtAccounts, kOverallGuessWindowSeconds);
    });
}

} // namespace standin::identity
