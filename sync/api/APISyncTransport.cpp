/*
 * Builds the transport's session from a base URL and token provider, or from the ones a backend
 * context supplies.
 */
#include "sync/api/APISyncTransport.h"

APISyncTransport::APISyncTransport(QUrl baseURL, TokenProvider token, QNetworkAccessManager* session,
                                   ApiTimeouts timeouts)
    : m_session{std::move(baseURL), std::move(token), session, timeouts} {}

// Delegates, so both constructors fill the session the same way.
APISyncTransport::APISyncTransport(const BackendContext& context, QNetworkAccessManager* session,
                                   ApiTimeouts timeouts)
    : APISyncTransport(context.baseURL(), context.token(), session, timeouts) {}
