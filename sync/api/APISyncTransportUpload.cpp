/*
 * Uploads one PDF in three dependent requests. A presign call names the space, document and byte
 * size; a PUT sends the bytes to the URL that reply returns; a completion call names the title.
 * The session is copied into the coroutine, so the transport may go while it runs. Each step's
 * failure returns before the next is sent, so a rejected PUT never reaches the completion call.
 */
#include "core/ApiRequestFrame.h"
#include "core/RemoteUrlPolicy.h"
#include "sync/api/APISyncTransport.h"
#include "sync/api/UuidText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Both backend POSTs of the upload carry the reader client header alongside the JSON body; the PUT
// is built separately.
ApiRequest clientJsonPost(const ApiSession& session, const QString& path, const QJsonObject& body) {
    ApiRequest request = ApiRequestFrame::backendRequest(session, "POST", path);
    request.headers.append({QByteArrayLiteral("x-tv-client"), QByteArrayLiteral("reader")});
    ApiRequestFrame::setJsonBody(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    return request;
}

QJsonObject presignBody(const QString& space, const QString& doc, qint64 size) {
    return {
        {QStringLiteral("spaceId"), space}, {QStringLiteral("docId"), doc}, {QStringLiteral("size"), size}};
}

QJsonObject completeBody(const QString& space, const QString& doc, const QString& title) {
    return {
        {QStringLiteral("spaceId"), space}, {QStringLiteral("docId"), doc}, {QStringLiteral("title"), title}};
}

// The presign reply's "uploadUrl", when it is text forming a URL we may send the file to.
std::optional<QUrl> uploadUrlOf(const QByteArray& body) {
    // A parse error, a non-object document, or a missing or non-text uploadUrl yields no URL; the
    // text must then also pass the remote URL policy.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue value = doc.object().value(QStringLiteral("uploadUrl"));
    if (!value.isString())
        return std::nullopt;
    return RemoteUrlPolicy::usableUrl(value.toString());
}

QCoro::Task<Result<Done, TransportFailure>> upload(ApiSession session, QUuid spaceId, QUuid docId,
                                                   QString title, QByteArray fileData) {
    // Formatted once, so presign and complete name the same space and document.
    const QString space = UuidText::upper(spaceId);
    const QString doc = UuidText::upper(docId);

    // Requests are built as named values before each co_await: g++ 12 mishandles temporaries that
    // live across a suspension.
    ApiRequest presignRequest = clientJsonPost(session, QStringLiteral("api/reader/uploads/presign"),
                                               presignBody(space, doc, fileData.size()));
    auto presign = co_await ApiRequestFrame::send(session, std::move(presignRequest));
    if (!presign)
        co_return std::move(presign).error();
    auto presigned = ApiRequestFrame::judge(std::move(presign).value());
    if (!presigned)
        co_return std::move(presigned).error();
    // A successful status with an unusable URL is still a failure, reported as a bad response, and
    // nothing is PUT.
    const std::optional<QUrl> target = uploadUrlOf(presigned->body);
    if (!target)
        co_return TransportFailure(SyncTransportError::badResponse());

    ApiRequest put;
    put.method = "PUT";
    put.url = *target;
    put.timeout = session.timeouts.upload;
    // The bearer token is withheld here, since the target URL comes from the presign reply rather
    // than from the base URL.
    put.withToken = false;
    put.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/pdf")});
    // The body producer captures the bytes by value, so it does not depend on this frame's
    // fileData when the send calls it.
    put.body = [fileData]() -> Result<QByteArray, TransportFailure> {
        return fileData;
    };
    auto stored = co_await ApiRequestFrame::send(session, std::move(put));
    if (!stored)
        co_return std::move(stored).error();
    if (auto judged = ApiRequestFrame::judge(std::move(stored).value()); !judged)
        co_return std::move(judged).error();

    ApiRequest completeRequest = clientJsonPost(session, QStringLiteral("api/reader/uploads/complete"),
                                                completeBody(space, doc, title));
    auto complete = co_await ApiRequestFrame::send(session, std::move(completeRequest));
    if (!complete)
        co_return std::move(complete).error();
    if (auto judged = ApiRequestFrame::judge(std::move(complete).value()); !judged)
        co_return std::move(judged).error();
    co_return Done{};
}

} // namespace

QCoro::Task<Result<Done, TransportFailure>>
APISyncTransport::uploadDocument(QUuid spaceId, QUuid docId, QString title, QByteArray fileData) const {
    return upload(m_session, spaceId, docId, std::move(title), std::move(fileData));
}
