#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Awaited once per backend request; never fails. Gives the signed-in user's current ID token, or
// nothing when nobody is signed in or the account may not call the backend yet.
using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;

// Where the backend is and how to get the bearer token; handed out by the library model to every
// component that calls the backend. Immutable; copies share the provider.
class BackendContext {
public:
    BackendContext(QUrl baseURL, TokenProvider token)
        : m_baseURL(std::move(baseURL)), m_token(std::move(token)) {}

    const QUrl& baseURL() const { return m_baseURL; }
    const TokenProvider& token() const { return m_token; }

private:
    QUrl m_baseURL;
    TokenProvider m_token;
};
