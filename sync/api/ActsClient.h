#pragma once

#include "core/BackendContext.h"
#include "core/Result.h"
#include "core/TransportFailure.h"
#include "sync/api/ActsResponses.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUuid>
#include <chrono>

// How long a statute request may go without any transfer before it fails; tests shorten them.
struct ActsTimeouts {
    std::chrono::milliseconds read{std::chrono::seconds(60)};
    std::chrono::milliseconds save{std::chrono::seconds(90)};
};

// The backend's statute endpoints. The three reads are GETs with "x-tv-client" "reader"; their
// HTTP status is not judged (an error status with a JSON body is decoded like any reply). The save
// is a POST without that header; a 401 comes back as SyncTransportError::server(401, body), every
// other status is decoded. Replies are decoded on the thread pool. A cheap value; calls copy what
// they need, so the client may go away while they run.
class ActsClient {
public:
    using Timeouts = ActsTimeouts;

    explicit ActsClient(BackendContext context, QPointer<QNetworkAccessManager> manager = nullptr,
                        Timeouts timeouts = {});

    // GET "api/acts/central-acts" with "page" 1 and "limit" 30.
    QCoro::Task<Result<MajorActsResponse, TransportFailure>> majorActs() const;
    // GET "api/acts/search" with "query", "limit" 40 and, when given, "actType".
    QCoro::Task<Result<ActsSearchResponse, TransportFailure>> search(QString query,
                                                                     std::optional<QString> actType) const;
    // GET "api/acts/acts/<actid>", the id percent-encoded as one path segment. An id that cannot be
    // one segment ("", ".", "..") fails with a DecodingFailure before anything is sent.
    QCoro::Task<Result<ActResponse, TransportFailure>> act(QString actid) const;
    // POST "api/reader/save-act-section" with {"spaceId", "sectionId"}.
    QCoro::Task<Result<SaveActSectionResponse, TransportFailure>> saveSection(QUuid spaceId,
                                                                              qint64 sectionId) const;

    // The path of an Act: "api/acts/acts/" and the id as one percent-encoded segment.
    static QString actPath(const QString& actid);

private:
    BackendContext m_context;
    QPointer<QNetworkAccessManager> m_manager;
    Timeouts m_timeouts;
};
