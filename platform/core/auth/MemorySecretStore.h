#pragma once

#include "SecretStore.h"

#include <QHash>

// Secrets held for the life of this object only: tests, and the fallback when the system has
// no keyring.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<AuthResult<std::optional<QString>>> read(QString key) override;
    QCoro::Task<AuthResult<AuthDone>> write(QString key, QString value) override;
    QCoro::Task<AuthResult<AuthDone>> remove(QString key) override;

    bool contains(const QString& key) const { return m_values.contains(key); }

private:
    QHash<QString, QString> m_values;
};
