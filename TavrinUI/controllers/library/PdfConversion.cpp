#include "PdfConversion.h"

#include "LibraryUrls.h"
#include "UuidText.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>
#include <memory>

namespace PdfConversion {

QByteArray newBoundary() {
    return "tvconv-" + UuidText::upper(QUuid::createUuid()).toLatin1();
}

QByteArray encodeFileName(const QString& fileName) {
    QByteArray out;
    for (const char byte : fileName.toUtf8()) {
        switch (byte) {
        case '"':
            out += "%22";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += byte;
        }
    }
    return out;
}

QByteArray multipartBody(const QByteArray& boundary, const QString& fileName, const QByteArray& bytes) {
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body +=
        "Content-Disposition: form-data; name=\"file\"; filename=\"" + encodeFileName(fileName) + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n";
    body += "\r\n";
    body += bytes;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

QCoro::Task<std::optional<QByteArray>> convert(QNetworkAccessManager& network, QUrl baseURL,
                                               TokenProvider token, QByteArray bytes, QString fileName,
                                               std::chrono::milliseconds timeout) {
    QNetworkRequest request(LibraryUrls::endpoint(baseURL, QStringLiteral("api/reader/convert")));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (token) {
        if (const std::optional<QString> bearer = co_await token())
            request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
    }
    const QByteArray boundary = newBoundary();
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.setTransferTimeout(int(timeout.count()));

    QPointer<QNetworkReply> reply = network.post(request, multipartBody(boundary, fileName, bytes));
    co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        co_return std::nullopt;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299 ||
        reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    const QByteArray body = reply->readAll();
    if (!body.startsWith("%PDF"))
        co_return std::nullopt;
    co_return body;
}

} // namespace PdfConversion
