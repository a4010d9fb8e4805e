/*
 * Reads a network reply's body in pieces as it arrives, and owns the reply until the stream is
 * destroyed. The status is recorded by takeStatus once headers are in, and next then judges the
 * end of the reply by it.
 */
#include "core/ApiReplyStream.h"

#include "core/ReplyActivity.h"

ApiReplyStream::ApiReplyStream(QNetworkReply* reply) : m_reply(reply) {}

void ApiReplyStream::takeStatus() {
    if (!m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_status = status.toInt();
}

ApiReplyStream::~ApiReplyStream() {
    if (m_reply) {
        // Dropping a stream before its end cancels the transfer.
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

QCoro::Task<Result<QByteArray, TransportFailure>> ApiReplyStream::next(qint64 maxBytes) {
    while (true) {
        if (!m_reply)
            co_return TransportFailure(NetworkFailure{QNetworkReply::OperationCanceledError,
                                                      QStringLiteral("The request was cancelled.")});
        // Bytes are handed out before an error is judged, so whatever arrived before a cut is
        // still given.
        if (m_reply->bytesAvailable() > 0)
            co_return m_reply->read(maxBytes);
        if (m_reply->isFinished()) {
            const QNetworkReply::NetworkError error = m_reply->error();
            // An HTTP status error counts as a normal end only if takeStatus already recorded a
            // status.
            if (error == QNetworkReply::NoError || (ReplyActivity::isHttpStatusError(error) && m_status))
                co_return QByteArray();
            co_return TransportFailure(ReplyActivity::failureOf(*m_reply));
        }
        ReplyActivity activity{m_reply}; // named: g++ 12 mishandles temporaries across a suspension
        // After any activity the loop checks again from the top, since the reply may have been
        // deleted meanwhile.
        co_await activity;
    }
}
