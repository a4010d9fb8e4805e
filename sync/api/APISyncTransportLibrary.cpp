/*
 * Carries the transport's calls for registering, listing and deleting spaces, and for deleting
 * uploads and case files, over shared request helpers. Each public method builds a path and, for
 * POSTs, a JSON body. It then hands a copy of the session to a coroutine that sends the request,
 * judges the status and, for reads, decodes the body. A failure at any step returns at once as a
 * TransportFailure, so later steps never run.
 */
#include "core/ApiRequestFrame.h"
#include "sync/api/APISyncTransport.h"
#include "sync/api/RemoteRecordDecoding.h"
#include "sync/api/UuidText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Frame = ApiSession;

// Compact output keeps the body free of indentation and newlines.
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The session is taken by value, so the coroutine keeps its own copy after the calling transport
// goes. Only the status is checked; the reply body is ignored.
QCoro::Task<Result<Done, TransportFailure>> postSpace(Frame session, QJsonObject body) {
    ApiRequest request =
        ApiRequestFrame::backendRequest(session, "POST", QStringLiteral("api/reader/spaces"));
    ApiRequestFrame::setJsonBody(request, compact(body));
    auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!reply)
        co_return std::move(reply).error();
    auto judged = ApiRequestFrame::judge(std::move(reply).value());
    if (!judged)
        co_return std::move(judged).error();
    co_return Done{};
}

// Decode turns the judged body into T or a DecodingFailure, which is wrapped as a
// TransportFailure. It runs only after judge accepts the status, so an error body is never
// decoded.
template <typename T, typename Decode>
QCoro::Task<Result<T, TransportFailure>> getDecoded(Frame session, QString path, Decode decode) {
    ApiRequest request = ApiRequestFrame::backendRequest(session, "GET", path);
    auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!reply)
        co_return std::move(reply).error();
    auto judged = ApiRequestFrame::judge(std::move(reply).value());
    if (!judged)
        co_return std::move(judged).error();
    auto decoded = decode(judged->body);
    if (!decoded)
        co_return TransportFailure(std::move(decoded).error());
    co_return std::move(decoded).value();
}

// Chooses how a reply without an HTTP status fails: through judge as a bad response, or as server
// status 0 with its body text.
enum class NotHttp { BadResponse, ServerStatusZero };

QCoro::Task<Result<Done, TransportFailure>> deleteAt(Frame session, QString path, QList<int> extra,
                                                     NotHttp notHttp) {
    ApiRequest request = ApiRequestFrame::backendRequest(session, "DELETE", path);
    auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!reply)
        co_return std::move(reply).error();
    if (!reply->status && notHttp == NotHttp::ServerStatusZero)
        co_return TransportFailure(SyncTransportError::server(0, reply->bodyText()));
    // Statuses listed in extra count as success before judging. deleteCaseFile passes 404, so a
    // file already gone yields Done, while a 500 still fails through judge.
    if (reply->status && extra.contains(*reply->status))
        co_return Done{};
    auto judged = ApiRequestFrame::judge(std::move(reply).value());
    if (!judged)
        co_return std::move(judged).error();
    co_return Done{};
}

} // namespace

QCoro::Task<Result<Done, TransportFailure>> APISyncTransport::ensureSpace(QUuid id, QString name) const {
    return postSpace(
        m_session, QJsonObject{{QStringLiteral("id"), UuidText::upper(id)}, {QStringLiteral("name"), name}});
}

QCoro::Task<Result<Done, TransportFailure>>
APISyncTransport::linkSpace(QUuid id, QString name, std::optional<qint64> folderId,
                            std::optional<QString> cnr, std::optional<QString> caseRef) const {
    // An optional that holds a value is inserted even when it is empty text; only an empty
    // optional leaves its key out of the body.
    QJsonObject body{{QStringLiteral("id"), UuidText::upper(id)}, {QStringLiteral("name"), name}};
    if (folderId)
        body.insert(QStringLiteral("folderId"), *folderId);
    if (cnr)
        body.insert(QStringLiteral("cnr"), *cnr);
    if (caseRef)
        body.insert(QStringLiteral("caseRef"), *caseRef);
    return postSpace(m_session, std::move(body));
}

QCoro::Task<Result<Done, TransportFailure>> APISyncTransport::unlinkSpace(QUuid id, QString name) const {
    // Explicit JSON nulls, unlike absent keys, ask the endpoint to clear the case link; a body
    // like ensureSpace's would leave the link as it was.
    QJsonObject body{{QStringLiteral("id"), UuidText::upper(id)},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("folderId"), QJsonValue::Null},
                     {QStringLiteral("cnr"), QJsonValue::Null},
                     {QStringLiteral("caseRef"), QJsonValue::Null}};
    return postSpace(m_session, std::move(body));
}

QCoro::Task<Result<SpacesResponse, TransportFailure>> APISyncTransport::spaces() const {
    return getDecoded<SpacesResponse>(m_session, QStringLiteral("api/reader/spaces"),
                                      RemoteRecordDecoding::spacesResponse);
}

QCoro::Task<Result<DocumentsResponse, TransportFailure>>
APISyncTransport::spaceContents(QUuid spaceId) const {
    return getDecoded<DocumentsResponse>(
        m_session, QStringLiteral("api/reader/spaces/%1/documents").arg(UuidText::upper(spaceId)),
        RemoteRecordDecoding::documentsResponse);
}

QCoro::Task<Result<QList<RemoteCase>, TransportFailure>> APISyncTransport::cases() const {
    // The reply decodes as a CasesResponse. Only its cases list is returned, and a decoding
    // failure passes through unchanged.
    return getDecoded<QList<RemoteCase>>(
        m_session, QStringLiteral("api/reader/cases"),
        [](const QByteArray& body) -> Result<QList<RemoteCase>, DecodingFailure> {
            auto response = RemoteRecordDecoding::casesResponse(body);
            if (!response)
                return std::move(response).error();
            return std::move(response).value().cases;
        });
}

QCoro::Task<Result<Done, TransportFailure>> APISyncTransport::deleteSpace(QUuid id) const {
    // No extra statuses count as done here, so a 404 for an unknown space fails as a server error.
    return deleteAt(m_session, QStringLiteral("api/reader/spaces/%1").arg(UuidText::upper(id)), {},
                    NotHttp::ServerStatusZero);
}

QCoro::Task<Result<Done, TransportFailure>> APISyncTransport::deleteUpload(QUuid clientDocId) const {
    return deleteAt(m_session, QStringLiteral("api/reader/uploads/%1").arg(UuidText::upper(clientDocId)), {},
                    NotHttp::ServerStatusZero);
}

QCoro::Task<Result<Done, TransportFailure>> APISyncTransport::deleteCaseFile(qint64 fileId) const {
    return deleteAt(m_session, QStringLiteral("api/case-files/%1").arg(fileId), {404}, NotHttp::BadResponse);
}
