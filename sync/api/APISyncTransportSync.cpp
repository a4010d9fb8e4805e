#include "APISyncTransport.h"
#include "ApiRequestFrame.h"
#include "SyncEndpointCoding.h"

namespace {

QCoro::Task<Result<SyncResponse, TransportFailure>>
postSyncRequest(ApiSession session, SyncRequest body, std::shared_ptr<ServerAlignedClock> serverClock) {
    ApiRequest request = ApiRequestFrame::backendRequest(session, "POST", QStringLiteral("api/reader/sync"));
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = [body = std::move(body)]() -> Result<QByteArray, TransportFailure> {
        auto encoded = SyncEndpointCoding::encode(body);
        if (!encoded)
            return TransportFailure(std::move(encoded).error());
        return std::move(encoded).value();
    };
    const QDateTime left = serverClock ? serverClock->local()->now() : QDateTime();
    auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!reply)
        co_return std::move(reply).error();
    if (serverClock && reply->date)
        serverClock->observe(*reply->date, left, serverClock->local()->now());
    auto judged = ApiRequestFrame::judge(std::move(reply).value());
    if (!judged)
        co_return std::move(judged).error();
    auto decoded = SyncEndpointCoding::decodeResponse(judged->body);
    if (!decoded)
        co_return TransportFailure(std::move(decoded).error());
    co_return std::move(decoded).value();
}

QCoro::Task<Result<PushResult, TransportFailure>> pushVia(ApiSession session, SyncRequest body,
                                                          std::shared_ptr<ServerAlignedClock> serverClock) {
    auto response = co_await postSyncRequest(std::move(session), std::move(body), std::move(serverClock));
    if (!response)
        co_return std::move(response).error();
    PushResult result;
    result.nextCursor = response->nextCursor;
    for (const QUuid& id : response->accepted)
        result.acceptedEntityIds.insert(id);
    co_return result;
}

QCoro::Task<Result<PullResult, TransportFailure>> pullVia(ApiSession session, SyncRequest body,
                                                          std::shared_ptr<ServerAlignedClock> serverClock) {
    auto response = co_await postSyncRequest(std::move(session), std::move(body), std::move(serverClock));
    if (!response)
        co_return std::move(response).error();
    PullResult result;
    result.changes = std::move(response->changes);
    result.nextCursor = response->nextCursor;
    result.hasMore = false;
    co_return result;
}

} // namespace

QCoro::Task<Result<SyncResponse, TransportFailure>> APISyncTransport::postSync(QUuid projectId, qint64 cursor,
                                                                               QList<Change> changes) const {
    return postSyncRequest(m_session, SyncRequest{projectId, cursor, std::move(changes)}, m_serverClock);
}

QCoro::Task<Result<PushResult, TransportFailure>> APISyncTransport::push(QUuid projectId,
                                                                         QList<Change> changes) {
    return pushVia(m_session, SyncRequest{projectId, 0, std::move(changes)}, m_serverClock);
}

QCoro::Task<Result<PullResult, TransportFailure>> APISyncTransport::pull(QUuid projectId, qint64 since) {
    return pullVia(m_session, SyncRequest{projectId, since, {}}, m_serverClock);
}
