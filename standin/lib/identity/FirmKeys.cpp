#include "FirmKeys.h"

#include "IdentityCrypto.h"
#include "PasswordHasher.h"
#include "PhoneCodes.h"
#include "StandinContext.h"

namespace standin::identity {

FirmKeys::FirmKeys(StandinContext& context) : m_context(context) {}

void FirmKeys::ensureSchema(StandinDatabase& db) {
    db.executeScript(R"sql(
        CREATE TABLE IF NOT EXISTS identity_firm_keys (
            phone TEXT PRIMARY KEY,
            key_hash TEXT NOT NULL,
            created_at INTEGER NOT NULL);
    )sql");
}

QString FirmKeys::create(const QString& phone, const QString& key) {
    const auto normalized = PhoneCodes::normalizePhone(phone);
    if (!normalized)
        return {};
    const QString issued = key.isEmpty() ? randomToken(15) : key;
    m_context.db().execute(
        "INSERT INTO identity_firm_keys (phone, key_hash, created_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(phone) DO UPDATE SET key_hash = excluded.key_hash, created_at = excluded.created_at",
        {*normalized, PasswordHasher::hash(issued), m_context.now().toSecsSinceEpoch()});
    return issued;
}

bool FirmKeys::check(const QString& phone, const QString& key) {
    const auto normalized = PhoneCodes::normalizePhone(phone);
    if (!normalized || key.isEmpty())
        return false;
    const auto rows =
        m_context.db().query("SELECT key_hash FROM identity_firm_keys WHERE phone = ?1", {*normalized});
    // A number without a key costs a hash too, so that the time does not tell which numbers have one.
    const bool known = rows && !rows->empty();
    const bool matches =
        PasswordHasher::verify(key, known ? rows->front()[0].toString() : PasswordHasher::unmatchable());
    return known && matches;
}

bool FirmKeys::has(const QString& phone) {
    const auto normalized = PhoneCodes::normalizePhone(phone);
    const auto rows =
        normalized ? m_context.db().query("SELECT 1 FROM identity_firm_keys WHERE phone = ?1", {*normalized})
                   : std::nullopt;
    return rows && !rows->empty();
}

} // namespace standin::identity
