#pragma once

#include "SecretStore.h"

// Secrets in the system keyring through QtKeychain, under one service name. The insecure
// plain-file fallback of QtKeychain stays off: without a keyring every call fails, and callers
// keep what they need in memory for the life of the process.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString serviceName);

    QCoro::Task<AuthResult<std::optional<QString>>> read(QString key) override;
    QCoro::Task<AuthResult<AuthDone>> write(QString key, QString value) override;
    QCoro::Task<AuthResult<AuthDone>> remove(QString key) override;

private:
    QString m_serviceName;
};
