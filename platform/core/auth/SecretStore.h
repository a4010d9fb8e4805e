#pragma once

#include "AuthResult.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// A small store of secrets by key (the sign-in session, the firm access key). Values never reach
// a log or a plain settings file.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored text, nothing when the key holds none, or an AuthError of kind Storage.
    virtual QCoro::Task<AuthResult<std::optional<QString>>> read(QString key) = 0;
    virtual QCoro::Task<AuthResult<AuthDone>> write(QString key, QString value) = 0;
    // Removing a key that holds nothing succeeds.
    virtual QCoro::Task<AuthResult<AuthDone>> remove(QString key) = 0;
};
