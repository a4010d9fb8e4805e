#include "DeleteAccountController.h"

#include "ApiRequestFrame.h"
#include "InputText.h"
#include "RemoteUrlPolicy.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>

namespace {

ApiSession sessionFor(const BackendContext& backend) {
    ApiSession session;
    session.baseURL = backend.baseURL();
    session.token = backend.token();
    return session;
}

// The reply's "error" text (an empty text included) when the body is a JSON object holding one.
std::optional<QString> errorText(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}

bool isSuccess(const std::optional<int>& status) {
    return status && *status >= 200 && *status <= 299;
}

// DELETE "api/reader/account" with its JSON body. The request frame sends DELETE without a body, so
// this one request is made here under the same rules: only https or loopback http, redirects only
// within the origin, the bearer token only when the provider gives one.
QCoro::Task<std::optional<ApiReply>> sendDeletion(BackendContext backend, std::chrono::milliseconds timeout) {
    const QUrl url = ApiRequestFrame::endpointUrl(backend.baseURL(), QStringLiteral("api/reader/account"));
    if (!RemoteUrlPolicy::isAllowed(url))
        co_return std::nullopt;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const std::optional<QString> token = co_await backend.token()();
    if (token)
        request.setRawHeader(QByteArrayLiteral("Authorization"),
                             QByteArrayLiteral("Bearer ") + token->toUtf8());
    QPointer<QNetworkReply> reply = ApiRequestFrame::threadManager()->sendCustomRequest(
        request, QByteArrayLiteral("DELETE"), QByteArrayLiteral(R"({"confirm":"DELETE"})"));
    co_await reply.data();
    if (!reply)
        co_return std::nullopt;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError && !status.isValid())
        co_return std::nullopt;
    ApiReply result;
    if (status.isValid())
        result.status = status.toInt();
    result.body = reply->readAll();
    co_return result;
}

} // namespace

DeleteAccountController::DeleteAccountController(std::optional<BackendContext> backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend)) {}

void DeleteAccountController::setTyped(const QString& typed) {
    if (typed == m_typed)
        return;
    m_typed = typed;
    Q_EMIT typedChanged();
}

bool DeleteAccountController::confirms(const QString& typed) {
    return InputText::trimmedHorizontally(typed).toUpper() == QLatin1String("DELETE");
}

void DeleteAccountController::setSummary(std::optional<Summary> summary) {
    if (summary == m_summary)
        return;
    m_summary = summary;
    Q_EMIT summaryChanged();
}

void DeleteAccountController::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void DeleteAccountController::setDeleting(bool deleting) {
    if (deleting == m_deleting)
        return;
    m_deleting = deleting;
    Q_EMIT deletingChanged();
}

void DeleteAccountController::setErrorMessage(std::optional<QString> message) {
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

QCoro::Task<> DeleteAccountController::loadSummary() {
    if (!m_backend) {
        setLoading(false);
        co_return;
    }
    QPointer<DeleteAccountController> self(this);
    const ApiSession session = sessionFor(*m_backend);
    ApiRequest request =
        ApiRequestFrame::backendRequest(session, "GET", QStringLiteral("api/reader/account/summary"));
    request.timeout = m_timeouts.summary;
    const auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!self)
        co_return;
    if (reply && isSuccess(reply->status))
        setSummary(Summary::decode(reply->body));
    setLoading(false);
}

QCoro::Task<> DeleteAccountController::deleteAccount() {
    if (!m_backend || !canConfirm() || m_deleting)
        co_return;
    setDeleting(true);
    setErrorMessage(std::nullopt);

    QPointer<DeleteAccountController> self(this);
    const auto reply = co_await sendDeletion(*m_backend, m_timeouts.deletion);
    if (!self)
        co_return;

    if (!reply || !reply->status) {
        setErrorMessage(kUnreachable);
    } else if (isSuccess(reply->status)) {
        Q_EMIT accountDeleted();
        if (!self)
            co_return;
    } else {
        setErrorMessage(errorText(reply->body).value_or(kRefused));
    }
    setDeleting(false);
}
