/*
 * Shared fixture and helpers for the API transport tests. CountingTokenProvider hands out a fixed
 * optional token and counts each use. ApiTest builds on StandinFixture so that each test has a
 * token issued for userId and transports aimed at the test server's base URL. It also exposes the
 * server's fault injector and its log of recorded requests. Tests send through transport(), then
 * read requestsTo() and bodyOf() for what arrived and tokens().calls() for how often a token was
 * asked for. The free templates pick one failure kind out of a TransportFailure result.
 */
#pragma once

#include "AsyncTest.h"
#include "StandinFixture.h"
#include "sync/api/APISyncTransport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

// A token provider that counts how often it is awaited and gives a fixed token, or nothing.
class CountingTokenProvider {
public:
    explicit CountingTokenProvider(std::optional<QString> token) : m_token(std::move(token)) {}

    // Each callable captures the shared counter by shared_ptr and its own copy of the token. Every
    // provider made here therefore adds to one count and stays usable after this object is gone.
    TokenProvider provider() const {
        return [calls = m_calls, token = m_token] {
            return give(calls, token);
        };
    }
    int calls() const { return m_calls->load(); }

private:
    // Bumps the shared counter once per run, then yields the token unchanged, so a nullopt token
    // yields nullopt.
    static QCoro::Task<std::optional<QString>> give(std::shared_ptr<std::atomic<int>> calls,
                                                    std::optional<QString> token) {
        ++*calls;
        co_return token;
    }

    // Held through a shared_ptr so that this object and every lambda from provider() share one
    // counter.
    std::shared_ptr<std::atomic<int>> m_calls = std::make_shared<std::atomic<int>>(0);
    std::optional<QString> m_token;
};

// The stand-in with one signed-in user and helpers to read what reached it.
class ApiTest : public StandinFixture {
protected:
    // The token is issued for userId before the provider is built, so every transport from this
    // fixture sends that user's token.
    void SetUp() override {
        StandinFixture::SetUp();
        m_issued = token(userId);
        m_tokens = std::make_unique<CountingTokenProvider>(m_issued);
    }

    // Builds a fresh transport on each call, all sharing the one counting provider, so token
    // counts add up across transports within a test.
    APISyncTransport transport(ApiTimeouts timeouts = {}) const {
        return APISyncTransport(baseUrl(), m_tokens->provider(), nullptr, timeouts);
    }
    const CountingTokenProvider& tokens() const { return *m_tokens; }
    // The token that tokens() gives.
    const QString& issuedToken() const { return m_issued; }
    standin::FaultInjector& faults() { return server().context().faults(); }

    // The requests that reached the stand-in at exactly this path, in order.
    std::vector<standin::RecordedRequest> requestsTo(const QString& path) const {
        std::vector<standin::RecordedRequest> found;
        for (const auto& request : requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }
    static QJsonObject bodyOf(const standin::RecordedRequest& request) {
        return QJsonDocument::fromJson(request.body).object();
    }

    const QString userId = QStringLiteral("user-a");

private:
    QString m_issued;
    std::unique_ptr<CountingTokenProvider> m_tokens;
};

// Returns null both on success and when the failure is of another kind, so tests ASSERT_NE against
// nullptr before dereferencing.
template <typename T> const SyncTransportError* transportError(const Result<T, TransportFailure>& result) {
    return result ? nullptr : std::get_if<SyncTransportError>(&result.error());
}
template <typename T> const NetworkFailure* networkFailure(const Result<T, TransportFailure>& result) {
    return result ? nullptr : std::get_if<NetworkFailure>(&result.error());
}
template <typename T> const DecodingFailure* decodingFailure(const Result<T, TransportFailure>& result) {
    return result ? nullptr : std::get_if<DecodingFailure>(&result.error());
}
template <typename T> std::string describeResult(const Result<T, TransportFailure>& result) {
    return result ? std::string("success") : describe(result.error()).toStdString();
}
