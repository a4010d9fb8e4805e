#pragma once

#include "core/ApiRequest.h"
#include "core/BackendContext.h"
#include "core/Result.h"
#include "core/TransportFailure.h"
#include "sync/api/CaseLawReplies.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUuid>
#include <chrono>

// The client of the backend's four case-law endpoints. A cheap value: every call copies what it needs.
//
// Every request is a POST of a compact JSON body to the path appended to the context's base URL,
// with a 90 s time-out and the token awaited once ("Authorization" only when the provider gives
// one). The reply's status is not looked at: an error status with a JSON body is decoded like any
// reply, and a body that does not decode fails with DecodingFailure. Network errors pass through as
// NetworkFailure; a base URL that is neither https nor loopback http is refused before sending.
class CaseLawClient {
public:
    static constexpr std::chrono::milliseconds kTimeout{std::chrono::seconds(90)};

    // network null: the calling thread's shared manager.
    explicit CaseLawClient(const BackendContext& context, QNetworkAccessManager* network = nullptr,
                           std::chrono::milliseconds timeout = kTimeout);

    // "api/reader/caselaw/search" {"query", "only_sc", "only_hc"}.
    QCoro::Task<Result<CaseSearchReply, TransportFailure>> search(QString query, bool onlySupremeCourt,
                                                                  bool onlyHighCourts) const;
    // "api/reader/caselaw/judgment" {"source", "id"}.
    QCoro::Task<Result<JudgmentReply, TransportFailure>> judgment(QString source, qint64 id) const;
    // "api/reader/caselaw/pdf" {"source", "id"}.
    QCoro::Task<Result<JudgmentPdfReply, TransportFailure>> pdf(QString source, qint64 id) const;
    // "api/reader/save-judgment" {"spaceId" (upper-case UUID), "source", "id"}.
    QCoro::Task<Result<SaveJudgmentReply, TransportFailure>> saveJudgment(QUuid spaceId, QString source,
                                                                          qint64 id) const;

    // The request helper: POSTs body to path and gives the reply body unchanged.
    QCoro::Task<Result<QByteArray, TransportFailure>> post(QString path, QJsonObject body) const;

private:
    ApiSession m_session;
};
