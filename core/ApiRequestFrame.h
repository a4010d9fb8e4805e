#pragma once

#include "core/ApiReplyStream.h"
#include "core/ApiRequest.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <initializer_list>
#include <memory>

// The frame every HTTP request of the program is built and judged by: the backend's endpoint
// clients and the authentication service's client alike (downloads of documents have their own
// policy).
//
// A request goes only to a URL that is https, or http to a loopback address; anything else is
// refused before the token is asked for. Redirects are followed only within the same origin (or not
// at all), so the bearer token never reaches another host. A reply is held weakly while it runs, so
// a manager destroyed meanwhile (or while the token or the body is awaited) ends the call with a
// failure rather than leaving it waiting. Nothing
// is retried and nothing is logged.
namespace ApiRequestFrame {

// base with path appended as further path segments ("a/b" keeps its slash).
QUrl endpointUrl(const QUrl& base, const QString& path);

// A request to the backend at path, with the session's default time-out.
ApiRequest backendRequest(const ApiSession& session, const QByteArray& method, const QString& path);

// "Content-Type" "application/json" with the JSON body given (compact).
void setJsonBody(ApiRequest& request, QByteArray json);

// Sends the request: awaits the token (when asked), encodes the body, sends and reads the reply as
// it arrives. Fails with the network's own error (NetworkFailure), the body's encoding error, or
// replyTooLarge once the reply announces or brings more than request.maxReplyBytes (the transfer is
// then aborted); replies of any status come back as they are, to be judged.
QCoro::Task<Result<ApiReply, TransportFailure>> send(ApiSession session, ApiRequest request);

// Success for 200-299 and for the extra statuses given; any other status fails with
// SyncTransportError::server(status, body text); a reply without status with badResponse.
Result<ApiReply, TransportFailure> judge(ApiReply reply, std::initializer_list<int> alsoSuccess = {});

// Sends the request like send(), under the same URL, token and redirect rules, but gives the reply
// as soon as its status is known, to be read as it arrives (a question's event stream).
QCoro::Task<Result<std::unique_ptr<ApiReplyStream>, TransportFailure>> openStream(ApiSession session,
                                                                                  ApiRequest request);

// The failure of a reply longer than limit bytes: the server answered with something not to be
// taken (a DecodingFailure), not a network failure.
TransportFailure replyTooLarge(qint64 limit);

// The calling thread's shared manager, made on first use and kept for the thread's life.
QNetworkAccessManager* threadManager();

} // namespace ApiRequestFrame
