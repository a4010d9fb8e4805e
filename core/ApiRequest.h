#pragma once

#include "core/ApiTimeouts.h"
#include "core/BackendContext.h"
#include "core/Result.h"
#include "core/TransportFailure.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

// What every request of the backend client is built from. Calls copy it, so a transport value may
// go away while its calls are still running.
struct ApiSession {
    QUrl baseURL;
    TokenProvider token;
    // The manager that sends every request; null means the calling thread's own shared manager.
    QPointer<QNetworkAccessManager> manager;
    ApiTimeouts timeouts;
};

// One request of the frame.
struct ApiRequest {
    // Which redirects the request follows: those within its origin, so that the token never leaves
    // it; or none, for bodies that carry passwords, codes or keys (a 3xx then comes back as the reply).
    enum class Redirects { SameOrigin, None };

    QByteArray method; // "GET", "POST", "PUT" or "DELETE" (a DELETE may carry a body too)
    QUrl url;
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    QList<QPair<QByteArray, QByteArray>> headers; // fixed headers, set before the token
    bool withToken = true;                        // await the provider and send "Authorization"
    Redirects redirects = Redirects::SameOrigin;
    // Encodes the body once the token is known; absent for requests without a body. A failure
    // ends the call before anything is sent.
    std::function<Result<QByteArray, TransportFailure>()> body;
    // Encodes the body on the thread pool, for bodies large enough to hold the calling thread: the
    // encoder then must not touch anything another thread may change.
    bool encodeOnPool = false;
    // The most reply body bytes read (after any content decoding): a longer reply is cut off at
    // this size and the call fails, so a broken or hostile server cannot exhaust memory.
    qint64 maxReplyBytes = kRecordReplyBytes;

    // A reply of records (every endpoint unless it says otherwise).
    static constexpr qint64 kRecordReplyBytes = 8 * 1024 * 1024;
    // A sync reply carries whole records, drawings included.
    static constexpr qint64 kSyncReplyBytes = 64 * 1024 * 1024;
    // An Act comes back whole, every section's text included.
    static constexpr qint64 kWholeActReplyBytes = 32 * 1024 * 1024;
    // A converted document comes back as a PDF.
    static constexpr qint64 kDocumentReplyBytes = 128 * 1024 * 1024;
};

// A reply as it came back, before it is judged.
struct ApiReply {
    std::optional<int> status; // absent when the reply is not an HTTP reply
    QByteArray body;
    std::optional<QDateTime> date{}; // the reply's "Date", when it has one that reads

    // The body as UTF-8, or the empty text when it is not valid UTF-8.
    QString bodyText() const;
};
