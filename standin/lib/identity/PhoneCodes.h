#pragma once

#include "AttemptLimits.h"

#include <QString>
#include <optional>

namespace standin {
class StandinContext;
class StandinDatabase;
} // namespace standin

namespace standin::identity {

// One-time sign-in codes sent to a mobile number: six random digits, one live code per number
// (a new request replaces it), single use, valid for kLifetimeSeconds, and dropped after
// kMaxAttempts wrong guesses.
class PhoneCodes {
public:
    static constexpr qint64 kLifetimeSeconds = 300;
    static constexpr int kMaxAttempts = 5;
    // A new code does not bring new guesses: wrong guesses are counted per number across codes,
    // and codes sent per number and to all numbers together, each within a window.
    static constexpr int kMaxWrongGuessesPerNumber = AttemptLimits::kMaxWrongGuessesPerAccount;
    static constexpr qint64 kGuessWindowSeconds = AttemptLimits::kGuessWindowSeconds;
    static constexpr int kMaxSendsPerNumber = AttemptLimits::kMaxSendsPerRecipient;
    static constexpr int kMaxSendsOverall = AttemptLimits::kMaxSendsOverall;
    static constexpr qint64 kSendWindowSeconds = AttemptLimits::kSendWindowSeconds;

    enum class Check { accepted, wrong, expired, none, tooManyAttempts };

    explicit PhoneCodes(StandinContext& context);
    static void ensureSchema(StandinDatabase& db);

    // "+" and digits (8 to 15) once spaces, hyphens, dots and brackets are taken out; else nothing
    // (also for a number with a control character inside, such as a tab or a NUL).
    static std::optional<QString> normalizePhone(const QString& phone);

    // A new code for the (normalised) number.
    QString issue(const QString& phone);
    Check check(const QString& phone, const QString& code);

    // Counts a send to the number; refused, counting nothing, when the number has used up its
    // sends in its window or too many codes went out to all numbers in the last minute.
    AttemptLimits::Taken allowSend(const QString& phone);
    // Whether the number may be guessed now; every wrong guess counts against it.
    bool mayGuess(const QString& phone);

private:
    StandinContext& m_context;
};

} // namespace standin::identity
