#include "PdfConversion.h"

#include "core/ApiRequestFrame.h"
#include "sync/api/UuidText.h"

#include <QUuid>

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

QCoro::Task<std::optional<QByteArray>> convert(ApiSession session, QByteArray bytes, QString fileName,
                                               std::chrono::milliseconds timeout) {
    ApiRequest request =
        ApiRequestFrame::backendRequest(session, "POST", QStringLiteral("api/reader/convert"));
    request.timeout = timeout;
    request.maxReplyBytes = ApiRequest::kDocumentReplyBytes;
    const QByteArray boundary = newBoundary();
    request.headers.append({QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary});
    request.body = [body =
                        multipartBody(boundary, fileName, bytes)]() -> Result<QByteArray, TransportFailure> {
        return body;
    };
    const auto reply = co_await ApiRequestFrame::send(session, std::move(request));
    if (!reply)
        co_return std::nullopt;
    const auto judged = ApiRequestFrame::judge(*reply);
    if (!judged || !judged->body.startsWith("%PDF"))
        co_return std::nullopt;
    co_return judged->body;
}

} // namespace PdfConversion
