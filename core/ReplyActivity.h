#pragma once

#include "core/TransportFailure.h"

#include <QNetworkReply>
#include <QPointer>
#include <coroutine>

// Resumes at the reply's next sign of life: headers, bytes, its end, or its destruction (then once
// the event loop is back, never from inside the destructor). Used to read a reply as it arrives.
struct ReplyActivity {
    QPointer<QNetworkReply> reply;

    bool await_ready() const noexcept { return !reply || reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> awaiting);
    void await_resume() const noexcept {}

    // Whether the error only reports an HTTP error status (the reply itself arrived).
    static bool isHttpStatusError(QNetworkReply::NetworkError error);
    // The network failure of a finished reply; a cancelled reply is one whose time-out ran out.
    static NetworkFailure failureOf(const QNetworkReply& reply);
};
