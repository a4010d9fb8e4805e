/*
 * Sends the AI requests. question opens a server-sent-event stream for the answer. quickAction
 * posts a case number to a path the caller chooses and returns the raw body. Both work from a copy
 * of the session built at construction.
 */
#include "sync/api/AskClient.h"

#include "core/ApiRequestFrame.h"
#include "sync/api/UuidText.h"

#include <QJsonDocument>

// The base URL and token are read once here, so a later change to the context does not reach this
// client.
AskClient::AskClient(const BackendContext& context, QNetworkAccessManager* network) {
    m_session.baseURL = context.baseURL();
    m_session.token = context.token();
    m_session.manager = network;
}

QJsonObject AskClient::questionBody(const QUuid& spaceId, const QString& question,
                                    const std::optional<QString>& mode) {
    QJsonObject body{{QStringLiteral("spaceId"), UuidText::upper(spaceId)},
                     {QStringLiteral("question"), question},
                     {QStringLiteral("stream"), true}};
    if (mode)
        body.insert(QStringLiteral("mode"), *mode);
    return body;
}

QCoro::Task<Result<std::unique_ptr<ApiReplyStream>, TransportFailure>>
AskClient::question(QUuid spaceId, QString question, std::optional<QString> mode) const {
    // Copied before any suspension, so the coroutine does not read the client's members after it
    // resumes.
    const ApiSession session = m_session;
    ApiRequest request = ApiRequestFrame::backendRequest(session, "POST", QStringLiteral("api/reader/ask"));
    request.timeout = kQuestionTimeout;
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream")});
    ApiRequestFrame::setJsonBody(
        request, QJsonDocument(questionBody(spaceId, question, mode)).toJson(QJsonDocument::Compact));
    // The stream is handed back unread; its status is left for the caller to check.
    co_return co_await ApiRequestFrame::openStream(session, std::move(request));
}

QCoro::Task<Result<QByteArray, TransportFailure>> AskClient::quickAction(QString path, QString cnr) const {
    const ApiSession session = m_session;
    ApiRequest request = ApiRequestFrame::backendRequest(session, "POST", path);
    request.timeout = kQuickActionTimeout;
    const QJsonObject body{{QStringLiteral("cnr"), cnr}};
    ApiRequestFrame::setJsonBody(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Only a failed send is an error here. A reply with any status, or with none, gives back its
    // body.
    auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!reply)
        co_return std::move(reply).error();
    co_return std::move(reply).value().body;
}
