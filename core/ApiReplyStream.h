#pragma once

#include "core/Result.h"
#include "core/TransportFailure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QPointer>
#include <optional>

// A reply read as it arrives. Made by ApiRequestFrame::openStream once the reply's status is known
// (or the reply ended); owns the reply and lets it go when destroyed.
class ApiReplyStream {
public:
    explicit ApiReplyStream(QNetworkReply* reply);
    ~ApiReplyStream();
    ApiReplyStream(const ApiReplyStream&) = delete;
    ApiReplyStream& operator=(const ApiReplyStream&) = delete;

    // Absent when the reply is not an HTTP reply.
    std::optional<int> status() const { return m_status; }
    // Reads the status once the reply's headers are in.
    void takeStatus();
    QNetworkReply* reply() const { return m_reply; }

    // Waits until bytes are there and gives up to maxBytes of them; the empty array once the reply
    // has ended normally. A network error, a time-out or a connection cut mid-body fails with
    // NetworkFailure (after the bytes that did arrive have been given).
    QCoro::Task<Result<QByteArray, TransportFailure>> next(qint64 maxBytes = 64 * 1024);

private:
    QPointer<QNetworkReply> m_reply;
    std::optional<int> m_status;
};
