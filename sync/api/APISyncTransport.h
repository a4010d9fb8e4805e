#pragma once

#include "core/ApiRequest.h"
#include "core/ApiTimeouts.h"
#include "core/BackendContext.h"
#include "core/Result.h"
#include "core/ServerAlignedClock.h"
#include "core/TransportFailure.h"
#include "sync/api/CasesResponse.h"
#include "sync/api/DocumentsResponse.h"
#include "sync/api/RemoteCase.h"
#include "sync/api/RemoteDocument.h"
#include "sync/api/RemoteOrder.h"
#include "sync/api/RemoteSpace.h"
#include "sync/api/RemoteUpload.h"
#include "sync/api/SpacesResponse.h"
#include "sync/api/SyncRequest.h"
#include "sync/api/SyncResponse.h"
#include "sync/workspace/SyncTransport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <memory>
#include <optional>

// The HTTP client of the backend's reader API. A cheap, immutable value: every call copies what it
// needs, so a transport may be a temporary and its calls may run at the same time from several
// coroutines. Calls never retry and never log.
//
// Every request: the path appended to baseURL; a 60 s time-out (injectable); "Content-Type"
// "application/json" on JSON bodies only; the token awaited once per request and sent as
// "Authorization: Bearer <token>" only when the provider gives one. Status 200-299 is success;
// another status fails with SyncTransportError::server(status, body text), a reply that is not HTTP
// with SyncTransportError::badResponse, the network's errors pass through as NetworkFailure and
// replies that do not decode as DecodingFailure. A base URL that is neither https nor http to a
// loopback address is refused (NetworkFailure, nothing sent).
class APISyncTransport : public SyncTransport {
public:
    using RemoteOrder = ::RemoteOrder;
    using SpacesResponse = ::SpacesResponse;
    using DocumentsResponse = ::DocumentsResponse;
    using CasesResponse = ::CasesResponse;
    using SyncRequest = ::SyncRequest;
    using SyncResponse = ::SyncResponse;

    // session null: each thread's own shared manager.
    APISyncTransport(QUrl baseURL, TokenProvider token, QNetworkAccessManager* session = nullptr,
                     ApiTimeouts timeouts = {});
    explicit APISyncTransport(const BackendContext& context, QNetworkAccessManager* session = nullptr,
                              ApiTimeouts timeouts = {});

    const QUrl& baseURL() const { return m_session.baseURL; }
    const TokenProvider& token() const { return m_session.token; }
    const ApiTimeouts& timeouts() const { return m_session.timeouts; }

    // The clock that every reply of the sync endpoint brings to the backend's time (its "Date");
    // none by default. Copies of the transport share it.
    void setServerClock(std::shared_ptr<ServerAlignedClock> clock) { m_serverClock = std::move(clock); }
    const std::shared_ptr<ServerAlignedClock>& serverClock() const { return m_serverClock; }

    // POST api/reader/sync with cursor 0 and the changes; the reply's "changes" are dropped and
    // "accepted" collapses to a set.
    QCoro::Task<Result<PushResult, TransportFailure>> push(QUuid projectId, QList<Change> changes) override;
    // POST api/reader/sync with the cursor and no changes; "accepted" is dropped and hasMore is
    // always false, so a caller pulls once per sync.
    QCoro::Task<Result<PullResult, TransportFailure>> pull(QUuid projectId, qint64 since) override;
    // The one sync request both build on: {"spaceId", "cursor", "changes"} in, SyncResponse out. A
    // change holding a non-finite number fails before anything is sent; a reply with a missing key,
    // a text cursor, fractional seconds or an unknown enumeration text fails with DecodingFailure.
    QCoro::Task<Result<SyncResponse, TransportFailure>> postSync(QUuid projectId, qint64 cursor,
                                                                 QList<Change> changes) const;

    // POST api/reader/spaces {"id", "name"}: registers a project as a space (or renames it).
    QCoro::Task<Result<Done, TransportFailure>> ensureSpace(QUuid id, QString name) const;
    // POST api/reader/spaces {"id", "name"} plus "folderId", "cnr" and "caseRef", each only when
    // given (an empty text is given): links the space to a case.
    QCoro::Task<Result<Done, TransportFailure>> linkSpace(QUuid id, QString name,
                                                          std::optional<qint64> folderId,
                                                          std::optional<QString> cnr,
                                                          std::optional<QString> caseRef) const;
    // POST api/reader/spaces {"id", "name", "folderId": null, "cnr": null, "caseRef": null}: removes
    // the space's case. The nulls say so explicitly: a body of "id" and "name" alone is also how a
    // space is registered on every sync, which must keep its case.
    QCoro::Task<Result<Done, TransportFailure>> unlinkSpace(QUuid id, QString name) const;
    // GET api/reader/spaces.
    QCoro::Task<Result<SpacesResponse, TransportFailure>> spaces() const;
    // GET api/reader/spaces/<id>/documents; an unknown space fails with server status 404.
    QCoro::Task<Result<DocumentsResponse, TransportFailure>> spaceContents(QUuid spaceId) const;
    // GET api/reader/cases.
    QCoro::Task<Result<QList<RemoteCase>, TransportFailure>> cases() const;
    // DELETE api/reader/spaces/<id>. A reply that is not HTTP fails as server status 0.
    QCoro::Task<Result<Done, TransportFailure>> deleteSpace(QUuid id) const;
    // DELETE api/reader/uploads/<clientDocId>. A reply that is not HTTP fails as server status 0.
    QCoro::Task<Result<Done, TransportFailure>> deleteUpload(QUuid clientDocId) const;
    // DELETE api/case-files/<id>; 404 counts as done.
    QCoro::Task<Result<Done, TransportFailure>> deleteCaseFile(qint64 fileId) const;

    // Puts one PDF onto the backend in three steps, each only after the one before succeeded:
    // POST api/reader/uploads/presign {"spaceId", "docId", "size"} (with "x-tv-client" "reader"), a
    // PUT of the bytes to the returned "uploadUrl" ("Content-Type" "application/pdf", the upload
    // time-out, no token), then POST api/reader/uploads/complete {"spaceId", "docId", "title"}. A
    // presign reply without a usable "uploadUrl" (not https or loopback http included) fails with
    // badResponse and nothing is put.
    QCoro::Task<Result<Done, TransportFailure>> uploadDocument(QUuid spaceId, QUuid docId, QString title,
                                                               QByteArray fileData) const;

private:
    ApiSession m_session;
    std::shared_ptr<ServerAlignedClock> m_serverClock;
};
