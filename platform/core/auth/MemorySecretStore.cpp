/*
 * Keeps secrets in a QHash for the object's lifetime. Each call finishes without suspending and
 * never fails: a missing key reads as an empty optional, and removing it succeeds.
 */
#include "MemorySecretStore.h"

QCoro::Task<AuthResult<std::optional<QString>>> MemorySecretStore::read(QString key) {
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        co_return std::optional<QString>{};
    co_return std::optional<QString>{*found};
}

QCoro::Task<AuthResult<AuthDone>> MemorySecretStore::write(QString key, QString value) {
    m_values.insert(key, value);
    co_return AuthDone{};
}

QCoro::Task<AuthResult<AuthDone>> MemorySecretStore::remove(QString key) {
    m_values.remove(key);
    co_return AuthDone{};
}
