#include "core/ApiRequestFrame.h"
#include "sync/api/APISyncTransport.h"
#include "sync/api/SyncEndpointCoding.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace {

// What a call makes of the decoded reply; runs on the pool with the decoding.
template <typename T> using Shape = T (*)(SyncResponse);

SyncResponse asResponse(SyncResponse response) {
    return response;
}

PushResult asPushResult(SyncResponse response) {
    PushResult result;
    result.nextCursor = response.nextCursor;
    result.acceptedEntityIds.reserve(response.accepted.size());
    for (const QUuid& id : response.accepted)
        result.acceptedEntityIds.insert(id);
    return result;
}

PullResult asPullResult(SyncResponse response) {
    PullResult result;
    result.changes = std::move(response.changes);
    result.nextCursor = response.nextCursor;
    result.hasMore = false;
    return result;
}

// A large reply takes long enough to decode to hold the GUI thread, so it is decoded on the pool.
// Made by a plain function: GCC 12 mishandles a lambda that captures a coroutine's own parameter.
template <typename T> QFuture<Result<T, DecodingFailure>> decodeOnPool(QByteArray body, Shape<T> shape) {
    return QtConcurrent::run([body = std::move(body), shape]() -> Result<T, DecodingFailure> {
        auto decoded = SyncEndpointCoding::decodeResponse(body);
        if (!decoded)
            return std::move(decoded).error();
        return shape(std::move(decoded).value());
    });
}

// A body of thousands of changes takes long enough to encode to hold the GUI thread, so one with
// changes is encoded on the pool (a pull's is not worth the trip). A plain function, for the reason
// above.
ApiRequest syncRequest(const ApiSession& session, SyncRequest body) {
    ApiRequest request = ApiRequestFrame::backendRequest(session, "POST", QStringLiteral("api/reader/sync"));
    request.maxReplyBytes = ApiRequest::kSyncReplyBytes;
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.encodeOnPool = !body.changes.isEmpty();
    request.body = [body = std::move(body)]() -> Result<QByteArray, TransportFailure> {
        auto encoded = SyncEndpointCoding::encode(body);
        if (!encoded)
            return TransportFailure(std::move(encoded).error());
        return std::move(encoded).value();
    };
    return request;
}

// Everything the call needs is copied in: the transport that started it may go meanwhile.
template <typename T>
QCoro::Task<Result<T, TransportFailure>> postSyncRequest(ApiSession session, SyncRequest body,
                                                         std::shared_ptr<ServerAlignedClock> serverClock,
                                                         Shape<T> shape) {
    ApiRequest request = syncRequest(session, std::move(body));
    const QDateTime left = serverClock ? serverClock->local()->now() : QDateTime();
    auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!reply)
        co_return std::move(reply).error();
    if (serverClock && reply->date)
        serverClock->observe(*reply->date, left, serverClock->local()->now());
    auto judged = ApiRequestFrame::judge(std::move(reply).value());
    if (!judged)
        co_return std::move(judged).error();
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    auto decoding = decodeOnPool(std::move(judged->body), shape);
    auto decoded = co_await decoding;
    if (!decoded)
        co_return TransportFailure(std::move(decoded).error());
    co_return std::move(decoded).value();
}

} // namespace

QCoro::Task<Result<SyncResponse, TransportFailure>> APISyncTransport::postSync(QUuid projectId, qint64 cursor,
                                                                               QList<Change> changes) const {
    return postSyncRequest<SyncResponse>(m_session, SyncRequest{projectId, cursor, std::move(changes)},
                                         m_serverClock, asResponse);
}

QCoro::Task<Result<PushResult, TransportFailure>> APISyncTransport::push(QUuid projectId,
                                                                         QList<Change> changes) {
    return postSyncRequest<PushResult>(m_session, SyncRequest{projectId, 0, std::move(changes)},
                                       m_serverClock, asPushResult);
}

QCoro::Task<Result<PullResult, TransportFailure>> APISyncTransport::pull(QUuid projectId, qint64 since) {
    return postSyncRequest<PullResult>(m_session, SyncRequest{projectId, since, {}}, m_serverClock,
                                       asPullResult);
}
