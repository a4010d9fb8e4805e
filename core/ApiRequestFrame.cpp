#include "core/ApiRequestFrame.h"

#include "core/HttpDate.h"
#include "core/RemoteUrlPolicy.h"
#include "core/ReplyActivity.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>
#include <coroutine>
#include <memory>
#include <utility>

QString ApiReply::bodyText() const {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(body);
    return decoder.hasError() ? QString() : text;
}

namespace ApiRequestFrame {

namespace {

constexpr qint64 kReadBufferBytes = 1024 * 1024;

TransportFailure cancelled() {
    return NetworkFailure{QNetworkReply::OperationCanceledError,
                          QStringLiteral("The request was cancelled.")};
}

bool isHttpStatusError(QNetworkReply::NetworkError error) {
    return ReplyActivity::isHttpStatusError(error);
}

// The reply's "Content-Length", or -1 when it announced none.
qint64 announcedLength(const QNetworkReply& reply) {
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

NetworkFailure refusal(const QUrl& url) {
    return NetworkFailure{
        QNetworkReply::ProtocolUnknownError,
        QStringLiteral("Refused to connect to \"%1\": only https, or http to this computer, is "
                       "allowed.")
            .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                              QUrl::RemoveFragment))};
}

QNetworkReply* dispatch(QNetworkAccessManager& manager, const QNetworkRequest& request,
                        const QByteArray& method, const std::optional<QByteArray>& body) {
    if (method == "GET")
        return manager.get(request);
    if (method == "DELETE" && !body)
        return manager.deleteResource(request);
    if (method == "POST")
        return manager.post(request, body.value_or(QByteArray()));
    if (method == "PUT")
        return manager.put(request, body.value_or(QByteArray()));
    return manager.sendCustomRequest(request, method, body.value_or(QByteArray()));
}

// What every request goes through before it is sent: the URL policy (before the token is asked
// for), the redirect rule, the time-out, the headers, the token and the body.
QCoro::Task<Result<QNetworkReply*, TransportFailure>> start(const ApiSession& session,
                                                            const ApiRequest& request) {
    if (!RemoteUrlPolicy::isAllowed(request.url))
        co_return TransportFailure(refusal(request.url));
    // A caller's manager may go while the token or the body is awaited: the call then ends, as it
    // does when the manager goes while the reply runs.
    const bool givenManager = !session.manager.isNull();

    QNetworkRequest networkRequest(request.url);
    networkRequest.setTransferTimeout(int(request.timeout.count()));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.redirects == ApiRequest::Redirects::None
                                    ? QNetworkRequest::ManualRedirectPolicy
                                    : QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    if (request.withToken && session.token) {
        const std::optional<QString> token = co_await session.token();
        if (token)
            networkRequest.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8());
    }

    std::optional<QByteArray> body;
    if (request.body) {
        std::optional<Result<QByteArray, TransportFailure>> encoded;
        if (request.encodeOnPool) {
            // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
            QFuture<Result<QByteArray, TransportFailure>> encoding = QtConcurrent::run(request.body);
            encoded = co_await encoding;
        } else {
            encoded = request.body();
        }
        if (!*encoded)
            co_return std::move(*encoded).error();
        body = std::move(*encoded).value();
    }

    if (givenManager && !session.manager)
        co_return cancelled();
    QNetworkAccessManager* manager = givenManager ? session.manager.data() : threadManager();
    QNetworkReply* reply = dispatch(*manager, networkRequest, request.method, body);
    // The network thread holds at most this much unread, whatever the server sends meanwhile. A
    // request that sends a body (a POST or PUT) starts on the network thread only later, and that
    // start does not take a size set before it: set again once it has started (on a new connection
    // before a byte is sent, else once the request is out), or its reply is read as fast as it comes.
    reply->setReadBufferSize(kReadBufferBytes);
    const auto bound = [reply] {
        reply->setReadBufferSize(kReadBufferBytes);
    };
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, bound, Qt::SingleShotConnection);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, bound, Qt::SingleShotConnection);
    co_return reply;
}

} // namespace

QUrl endpointUrl(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString basePath = base.path(QUrl::FullyDecoded);
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + u'/' + path, QUrl::DecodedMode);
    return url;
}

ApiRequest backendRequest(const ApiSession& session, const QByteArray& method, const QString& path) {
    ApiRequest request;
    request.method = method;
    request.url = endpointUrl(session.baseURL, path);
    request.timeout = session.timeouts.request;
    return request;
}

void setJsonBody(ApiRequest& request, QByteArray json) {
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = [json = std::move(json)]() -> Result<QByteArray, TransportFailure> {
        return json;
    };
}

TransportFailure replyTooLarge(qint64 limit) {
    return DecodingFailure{
        QStringLiteral("The server's reply was larger than %1 MB.").arg(limit / (1024 * 1024))};
}

QNetworkAccessManager* threadManager() {
    static thread_local QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        auto* manager = new QNetworkAccessManager;
        QThread* thread = QThread::currentThread();
        QCoreApplication* app = QCoreApplication::instance();
        if (app && app->thread() == thread)
            manager->setParent(app);
        else
            QObject::connect(
                thread, &QThread::finished, manager, [manager] { delete manager; }, Qt::DirectConnection);
        shared = manager;
    }
    return shared;
}

QCoro::Task<Result<ApiReply, TransportFailure>> send(ApiSession session, ApiRequest request) {
    auto started = co_await start(session, request);
    if (!started)
        co_return std::move(started).error();
    // Held weakly: a caller's manager may be destroyed, and its replies with it, while we wait.
    const QPointer<QNetworkReply> reply = started.value();
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    // Read as it arrives, so that a reply over the limit is cut off there rather than held whole.
    QByteArray body;
    bool sizeChecked = false;
    while (reply) {
        if (!sizeChecked && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            sizeChecked = true;
            if (announcedLength(*reply) > request.maxReplyBytes) {
                reply->abort();
                co_return replyTooLarge(request.maxReplyBytes);
            }
        }
        if (reply->isOpen() && reply->bytesAvailable() > 0) {
            if (body.size() + reply->bytesAvailable() > request.maxReplyBytes) {
                reply->abort();
                co_return replyTooLarge(request.maxReplyBytes);
            }
            body += reply->readAll();
            continue;
        }
        if (reply->isFinished())
            break;
        ReplyActivity activity{reply}; // named: g++ 12 mishandles temporaries across a suspension
        co_await activity;
    }
    if (!reply)
        co_return cancelled();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    ApiReply result;
    if (statusAttribute.isValid())
        result.status = statusAttribute.toInt();
    if (reply->hasRawHeader("Date"))
        result.date = parseHttpDate(reply->rawHeader("Date"));
    if (error == QNetworkReply::NoError || (isHttpStatusError(error) && result.status)) {
        result.body = std::move(body);
        co_return result;
    }
    // The frame never cancels a request itself: a cancelled reply is one whose time-out ran out.
    if (error == QNetworkReply::OperationCanceledError)
        co_return TransportFailure(
            NetworkFailure{QNetworkReply::TimeoutError, QStringLiteral("The request timed out.")});
    co_return TransportFailure(NetworkFailure{error, reply->errorString()});
}

Result<ApiReply, TransportFailure> judge(ApiReply reply, std::initializer_list<int> alsoSuccess) {
    if (!reply.status)
        return TransportFailure(SyncTransportError::badResponse());
    const int status = *reply.status;
    if (status >= 200 && status <= 299)
        return reply;
    for (int extra : alsoSuccess)
        if (status == extra)
            return reply;
    return TransportFailure(SyncTransportError::server(status, reply.bodyText()));
}

QCoro::Task<Result<std::unique_ptr<ApiReplyStream>, TransportFailure>> openStream(ApiSession session,
                                                                                  ApiRequest request) {
    auto started = co_await start(session, request);
    if (!started)
        co_return std::move(started).error();
    // Owned by the stream from here on; held weakly while its manager may delete it.
    auto stream = std::make_unique<ApiReplyStream>(started.value());
    QPointer<QNetworkReply> reply = stream->reply();
    while (reply && !reply->isFinished() &&
           !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        ReplyActivity activity{reply}; // named: g++ 12 mishandles temporaries across a suspension
        co_await activity;
    }
    if (!reply)
        co_return cancelled();
    stream->takeStatus();
    if (reply->isFinished() && !stream->status() && reply->error() != QNetworkReply::NoError)
        co_return TransportFailure(ReplyActivity::failureOf(*reply));
    co_return stream;
}

} // namespace ApiRequestFrame
