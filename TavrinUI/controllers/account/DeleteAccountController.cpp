#include "DeleteAccountController.h"

#include "InputText.h"
#include "core/ApiRequestFrame.h"

#include <QJsonDocument>
#include <QJsonObject>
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

void DeleteAccountController::requireVerifiedAddress() {
    m_verificationRequired = true;
    setErrorMessage(kVerifyFirst);
}

QCoro::Task<> DeleteAccountController::deleteAccount() {
    if (!m_backend || !canConfirm() || m_deleting || m_verificationRequired)
        co_return;
    setDeleting(true);
    setErrorMessage(std::nullopt);

    QPointer<DeleteAccountController> self(this);
    const ApiSession session = sessionFor(*m_backend);
    ApiRequest request =
        ApiRequestFrame::backendRequest(session, "DELETE", QStringLiteral("api/reader/account"));
    request.timeout = m_timeouts.deletion;
    ApiRequestFrame::setJsonBody(request, QByteArrayLiteral(R"({"confirm":"DELETE"})"));
    const auto reply = co_await ApiRequestFrame::send(session, std::move(request));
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
