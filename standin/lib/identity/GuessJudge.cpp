#include "GuessJudge.h"

#include "StandinContext.h"

#include <QElapsedTimer>

namespace standin::identity {

GuessJudge::GuessJudge(StandinContext& context) : m_context(context) {}

GuessJudge::Verdict GuessJudge::judge(const QString& key, bool known, const std::function<bool()>& matches) {
    AttemptLimits limits(m_context);
    const AttemptLimits::Guess guess = limits.takeGuess(key, known);
    switch (guess) {
    case AttemptLimits::Guess::lockedOut:
        return Verdict::lockedOut;
    case AttemptLimits::Guess::busy:
        return Verdict::busy;
    case AttemptLimits::Guess::unjudged:
        m_context.pause(m_hashMs.load());
        return Verdict::busy;
    case AttemptLimits::Guess::judge:
    case AttemptLimits::Guess::judgeQuietly:
        break;
    }
    QElapsedTimer timer;
    timer.start();
    const bool right = matches();
    m_hashMs = int(timer.elapsed());
    if (right && known) {
        limits.rightGuess(key);
        return Verdict::right;
    }
    return guess == AttemptLimits::Guess::judgeQuietly ? Verdict::busy : Verdict::wrong;
}

} // namespace standin::identity
