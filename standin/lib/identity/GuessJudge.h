#pragma once

#include "AttemptLimits.h"

#include <QString>
#include <atomic>
#include <functional>

namespace standin {
class StandinContext;
}

namespace standin::identity {

// Judges guesses at a secret (a password, a firm key) within the guessing limits (see
// AttemptLimits::takeGuess): the right secret of an account is judged even while a flood at made-up
// addresses has spent their share, and a guess refused unjudged during such a flood is answered
// after as long as a hash takes, so that neither the answer nor its time tells which addresses
// have accounts. One per family of routes: it keeps how long the last hash took.
class GuessJudge {
public:
    enum class Verdict { right, wrong, lockedOut, busy };

    explicit GuessJudge(StandinContext& context);

    // key: what is guessed at ("password:<address>"); known: whether it has a secret; matches: the
    // hash, against the secret or, for an unknown key, against PasswordHasher::unmatchable().
    Verdict judge(const QString& key, bool known, const std::function<bool()>& matches);

private:
    StandinContext& m_context;
    std::atomic<int> m_hashMs{0};
};

} // namespace standin::identity
