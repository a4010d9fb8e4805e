#pragma once

#include "core/ApiRequest.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

// Conversion of a word-processor file to PDF by the backend: POST "api/reader/convert" with one
// multipart form part named "file".
namespace PdfConversion {

// "tvconv-" and a fresh upper-case UUID: 43 characters, new for every request.
QByteArray newBoundary();

// The file name as the part's filename parameter carries it: its UTF-8 bytes, except that '"',
// CR and LF are percent-encoded, so that a name can never end the parameter or start a header.
QByteArray encodeFileName(const QString& fileName);

// The whole request body: one part with the file's bytes unchanged.
QByteArray multipartBody(const QByteArray& boundary, const QString& fileName, const QByteArray& bytes);

// Sends the file and returns the PDF that came back: only a 2xx reply whose body begins with "%PDF"
// counts; every failure gives nothing. Sent through the request frame: the bearer token goes only
// to the backend's own origin.
QCoro::Task<std::optional<QByteArray>> convert(ApiSession session, QByteArray bytes, QString fileName,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(180));

} // namespace PdfConversion
