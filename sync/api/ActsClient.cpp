/*
 * Sends the statute requests and turns their replies into typed results. Each call first copies
 * the base URL, token and manager into an ApiSession, so the running coroutine does not read the
 * client again. The three reads build a GET through readRequest and go through sendDecoded.
 * sendDecoded sends the request, rejects a reply that has no status, and decodes the body on the
 * thread pool. saveSection decodes on its own coroutine and turns a 401 into a server error before
 * it reads the body. Failures from sending and from decoding both reach the caller as a
 * TransportFailure.
 */
#include "sync/api/ActsClient.h"

#include "core/ApiRequestFrame.h"
#include "sync/api/ActsDecoding.h"
#include "sync/api/UuidText.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QtConcurrent>

namespace {

ApiSession sessionOf(const BackendContext& context, const QPointer<QNetworkAccessManager>& manager) {
    ApiSession session;
    session.baseURL = context.baseURL();
    session.token = context.token();
    session.manager = manager;
    return session;
}

// GCC 12 mishandles a lambda that moves a coroutine's own parameter into its capture, so the
// future is made by a plain function.
template <typename T>
QFuture<Result<T, DecodingFailure>> decodeOnPool(Result<T, DecodingFailure> (*decode)(const QByteArray&),
                                                 QByteArray body) {
    // The body is moved into the lambda, so the pool thread owns the bytes it decodes. decode is a
    // plain function pointer, so no other state crosses threads.
    return QtConcurrent::run([decode, body = std::move(body)] { return decode(body); });
}

template <typename T>
QCoro::Task<Result<T, TransportFailure>>
sendDecoded(ApiSession session, ApiRequest request, Result<T, DecodingFailure> (*decode)(const QByteArray&)) {
    auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!reply)
        co_return std::move(reply).error();
    // Only a reply with no HTTP status at all is rejected here. Any status that is present,
    // including error codes, goes on to decoding.
    if (!reply->status)
        co_return TransportFailure(SyncTransportError::badResponse());
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QFuture<Result<T, DecodingFailure>> decoding = decodeOnPool(decode, std::move(reply->body));
    // Suspends until the pool finishes. A DecodingFailure is wrapped into a TransportFailure, so
    // callers handle one error type.
    auto decoded = co_await decoding;
    if (!decoded)
        co_return TransportFailure(std::move(decoded).error());
    co_return std::move(decoded).value();
}

ApiRequest readRequest(const ApiSession& session, const QString& path,
                       const QList<QPair<QString, QString>>& items, std::chrono::milliseconds timeout) {
    ApiRequest request = ApiRequestFrame::backendRequest(session, "GET", path);
    // Names and values are percent-encoded here, and the query is set as fully encoded in strict
    // mode. This keeps "&", "=" and "+" in a search text from being read as separators; for
    // example, the query "a&b" is sent as "query=a%26b".
    QUrlQuery query;
    for (const auto& [name, value] : items)
        query.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(name)),
                           QString::fromUtf8(QUrl::toPercentEncoding(value)));
    request.url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    request.timeout = timeout;
    request.headers.append({QByteArrayLiteral("x-tv-client"), QByteArrayLiteral("reader")});
    return request;
}

} // namespace

ActsClient::ActsClient(BackendContext context, QPointer<QNetworkAccessManager> manager, Timeouts timeouts)
    : m_context(std::move(context)), m_manager(std::move(manager)), m_timeouts(timeouts) {}

// toPercentEncoding also escapes "/", so the id "a/b" gives "api/acts/acts/a%2Fb" and stays one
// segment.
QString ActsClient::actPath(const QString& actid) {
    return QStringLiteral("api/acts/acts/") + QString::fromLatin1(QUrl::toPercentEncoding(actid));
}

QCoro::Task<Result<MajorActsResponse, TransportFailure>> ActsClient::majorActs() const {
    const ApiSession session = sessionOf(m_context, m_manager);
    const QList<QPair<QString, QString>> items{{QStringLiteral("page"), QStringLiteral("1")},
                                               {QStringLiteral("limit"), QStringLiteral("30")}};
    ApiRequest request =
        readRequest(session, QStringLiteral("api/acts/central-acts"), items, m_timeouts.read);
    return sendDecoded<MajorActsResponse>(session, std::move(request), ActsDecoding::majorActs);
}

QCoro::Task<Result<ActsSearchResponse, TransportFailure>>
ActsClient::search(QString query, std::optional<QString> actType) const {
    const ApiSession session = sessionOf(m_context, m_manager);
    QList<QPair<QString, QString>> items{{QStringLiteral("query"), query},
                                         {QStringLiteral("limit"), QStringLiteral("40")}};
    // actType is added only when the optional holds a value. An empty string is still sent, as
    // "actType=".
    if (actType)
        items.append({QStringLiteral("actType"), *actType});
    ApiRequest request = readRequest(session, QStringLiteral("api/acts/search"), items, m_timeouts.read);
    return sendDecoded<ActsSearchResponse>(session, std::move(request), ActsDecoding::search);
}

QCoro::Task<Result<ActResponse, TransportFailure>> ActsClient::act(QString actid) const {
    // "." and ".." are dot segments that a server or proxy may resolve to another endpoint, and
    // the empty id names the collection: none of them is sent.
    if (actid.isEmpty() || actid == QLatin1String(".") || actid == QLatin1String(".."))
        co_return TransportFailure(
            DecodingFailure{QStringLiteral("\"%1\" is not the id of an Act.").arg(actid)});
    const ApiSession session = sessionOf(m_context, m_manager);
    // The request is first built for the collection path with no query items; the id is appended
    // to it next. The path is read fully encoded and set in strict mode, so the escapes already in
    // the id (such as "%2F") are kept as they are, not encoded a second time.
    ApiRequest request = readRequest(session, QStringLiteral("api/acts/acts"), {}, m_timeouts.read);
    // The id goes in already encoded, so that "/", "?", "#" and "%" stay inside the one segment.
    QUrl url = request.url;
    url.setPath(url.path(QUrl::FullyEncoded) + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(actid)),
                QUrl::StrictMode);
    request.url = url;
    // This reply holds every section of the Act, so it gets the kWholeActReplyBytes cap in place
    // of whatever backendRequest set.
    request.maxReplyBytes = ApiRequest::kWholeActReplyBytes;
    // act is itself a coroutine, because of its early co_return, so it awaits sendDecoded.
    // majorActs and search hand back sendDecoded's task directly.
    co_return co_await sendDecoded<ActResponse>(session, std::move(request), ActsDecoding::act);
}

QCoro::Task<Result<SaveActSectionResponse, TransportFailure>>
ActsClient::saveSection(QUuid spaceId, qint64 sectionId) const {
    const ApiSession session = sessionOf(m_context, m_manager);
    ApiRequest request =
        ApiRequestFrame::backendRequest(session, "POST", QStringLiteral("api/reader/save-act-section"));
    request.timeout = m_timeouts.save;
    const QJsonObject body{{QStringLiteral("spaceId"), UuidText::upper(spaceId)},
                           {QStringLiteral("sectionId"), sectionId}};
    ApiRequestFrame::setJsonBody(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!reply)
        co_return std::move(reply).error();
    if (!reply->status)
        co_return TransportFailure(SyncTransportError::badResponse());
    // Only 401 becomes a server error that carries the body text. Every other status is decoded,
    // so an error body that is not JSON fails as a decoding failure.
    if (*reply->status == 401)
        co_return TransportFailure(SyncTransportError::server(401, reply->bodyText()));
    // Decoded on this coroutine's thread, not on the thread pool.
    auto decoded = ActsDecoding::saveSection(reply->body);
    if (!decoded)
        co_return TransportFailure(std::move(decoded).error());
    co_return std::move(decoded).value();
}
