/*
 * Sends the four case-law requests along one path. Each public method builds a JSON body, post
 * sends it using the session set at construction, and decoded awaits the raw body and runs the
 * matching CaseLawDecoding function. Transport failures pass through unchanged, while a decoding
 * failure is wrapped into a TransportFailure, so every method yields one failure type.
 */
#include "sync/api/CaseLawClient.h"

#include "core/ApiRequestFrame.h"
#include "sync/api/CaseLawDecoding.h"
#include "sync/api/UuidText.h"

#include <QJsonDocument>

namespace {

// Takes the request task by value and awaits it, so decoding starts only once the whole body has
// arrived.
template <typename T, typename Decode>
QCoro::Task<Result<T, TransportFailure>> decoded(QCoro::Task<Result<QByteArray, TransportFailure>> request,
                                                 Decode decode) {
    auto body = co_await std::move(request);
    if (!body)
        co_return std::move(body).error();
    auto reply = decode(*body);
    // The DecodingFailure is converted into a TransportFailure, so callers handle decode and
    // network failures through one type.
    if (!reply)
        co_return TransportFailure(std::move(reply).error());
    co_return std::move(reply).value();
}

QJsonObject judgmentBody(const QString& source, qint64 id) {
    // The body shared by judgment, pdf and saveJudgment; saveJudgment adds "spaceId" to it.
    return QJsonObject{{QStringLiteral("source"), source}, {QStringLiteral("id"), id}};
}

} // namespace

CaseLawClient::CaseLawClient(const BackendContext& context, QNetworkAccessManager* network,
                             std::chrono::milliseconds timeout) {
    // Only the request timeout is set; the session's other timeouts keep their defaults.
    m_session.baseURL = context.baseURL();
    m_session.token = context.token();
    m_session.manager = network;
    m_session.timeouts.request = timeout;
}

QCoro::Task<Result<QByteArray, TransportFailure>> CaseLawClient::post(QString path, QJsonObject body) const {
    // Copies the session on entry, so the request and the send use this copy rather than reading
    // the client again.
    const ApiSession session = m_session;
    ApiRequest request = ApiRequestFrame::backendRequest(session, "POST", path);
    ApiRequestFrame::setJsonBody(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!reply)
        co_return std::move(reply).error();
    // Only the body is kept; the reply's status is dropped here, so an error status still reaches
    // the decoder.
    co_return std::move(reply).value().body;
}

QCoro::Task<Result<CaseSearchReply, TransportFailure>>
CaseLawClient::search(QString query, bool onlySupremeCourt, bool onlyHighCourts) const {
    QJsonObject body{{QStringLiteral("query"), query},
                     {QStringLiteral("only_sc"), onlySupremeCourt},
                     {QStringLiteral("only_hc"), onlyHighCourts}};
    return decoded<CaseSearchReply>(post(QStringLiteral("api/reader/caselaw/search"), std::move(body)),
                                    CaseLawDecoding::searchReply);
}

QCoro::Task<Result<JudgmentReply, TransportFailure>> CaseLawClient::judgment(QString source,
                                                                             qint64 id) const {
    return decoded<JudgmentReply>(
        post(QStringLiteral("api/reader/caselaw/judgment"), judgmentBody(source, id)),
        CaseLawDecoding::judgmentReply);
}

QCoro::Task<Result<JudgmentPdfReply, TransportFailure>> CaseLawClient::pdf(QString source, qint64 id) const {
    return decoded<JudgmentPdfReply>(post(QStringLiteral("api/reader/caselaw/pdf"), judgmentBody(source, id)),
                                     CaseLawDecoding::pdfReply);
}

QCoro::Task<Result<SaveJudgmentReply, TransportFailure>>
CaseLawClient::saveJudgment(QUuid spaceId, QString source, qint64 id) const {
    QJsonObject body = judgmentBody(source, id);
    // The space id is sent as upper-case UUID text.
    body.insert(QStringLiteral("spaceId"), UuidText::upper(spaceId));
    return decoded<SaveJudgmentReply>(post(QStringLiteral("api/reader/save-judgment"), std::move(body)),
                                      CaseLawDecoding::saveReply);
}
