#pragma once

#include <QString>

namespace standin {
class StandinContext;
class StandinDatabase;
} // namespace standin

namespace standin::identity {

// How often something may happen per key (a mobile number, an email address, a client's address)
// within a window of time: codes and mails sent, wrong codes, passwords and keys guessed, accounts
// made. Counted in the database, so that the counts hold across connections and restarts.
class AttemptLimits {
public:
    // The limits of the sign-in routes. Sends, per number or address and per client:
    static constexpr int kMaxSendsPerRecipient = 5;
    static constexpr int kMaxSendsPerClient = 20;
    static constexpr qint64 kSendWindowSeconds = 600;
    // Wrong codes, passwords and keys per number or address, and per client:
    static constexpr int kMaxWrongGuessesPerAccount = 10;
    static constexpr int kMaxWrongGuessesPerClient = 100;
    static constexpr qint64 kGuessWindowSeconds = 3600;
    // New accounts per client:
    static constexpr int kMaxAccountsPerClient = 20;
    static constexpr qint64 kAccountWindowSeconds = 600;

    explicit AttemptLimits(StandinContext& context);
    static void ensureSchema(StandinDatabase& db);

    // How many times key was taken in its current window.
    qint64 count(const QString& key, qint64 windowSeconds);
    // Counts one more for key, unless it is at max in this window; whether it counted.
    bool take(const QString& key, int max, qint64 windowSeconds);

    // Whether both keys are below their limits; when so, counts one more for each.
    bool takeBoth(const QString& key, int max, const QString& clientKey, int clientMax, qint64 windowSeconds);
    // Whether both keys may still be guessed: each wrong guess counts against them (wrongGuess).
    bool mayGuess(const QString& key, const QString& client);
    void wrongGuess(const QString& key, const QString& client);

private:
    StandinContext& m_context;
};

} // namespace standin::identity
