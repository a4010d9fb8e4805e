#pragma once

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

    enum class Check { accepted, wrong, expired, none, tooManyAttempts };

    explicit PhoneCodes(StandinContext& context);
    static void ensureSchema(StandinDatabase& db);

    // "+" and digits (8 to 15) once spaces, hyphens, dots and brackets are taken out; else nothing.
    static std::optional<QString> normalizePhone(const QString& phone);

    // A new code for the (normalised) number.
    QString issue(const QString& phone);
    Check check(const QString& phone, const QString& code);

private:
    StandinContext& m_context;
};

} // namespace standin::identity
