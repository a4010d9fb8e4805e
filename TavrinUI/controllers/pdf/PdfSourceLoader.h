#pragma once

#include "DocumentSource.h"
#include "PdfDocument.h"

#include <QByteArray>
#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Gets and opens the PDF of a DocumentSource without blocking the GUI thread.
// A local source must be a file URL: the file is read and opened on the thread pool. A remote source
// must be https, or http to a loopback address (also after every redirect): it is downloaded with no
// credentials of any kind, and stopped once it grows past maxDownloadBytes, then opened on the
// thread pool. Anything else, a failed read or download, bytes that are not a PDF or a PDF refused
// as damaged give the failure.
namespace PdfSourceLoader {

// A remote document larger than this is refused, announced or not: no PDF of a court record comes
// near it, and the whole file is held in memory while it opens.
inline constexpr qint64 maxDownloadBytes = 256LL * 1024 * 1024;

// The source's bytes; the manager defaults to the calling thread's shared one.
QCoro::Task<std::optional<QByteArray>> fetch(DocumentSource source, QNetworkAccessManager* network = nullptr,
                                             qint64 maxBytes = maxDownloadBytes);
using Opened = Result<std::shared_ptr<PdfDocument>, PdfOpenFailure>;

// Opens bytes on the thread pool; the document is handed to the calling thread.
QCoro::Task<Opened> openBytes(QByteArray bytes);
// fetch, then openBytes.
QCoro::Task<Opened> open(DocumentSource source, QNetworkAccessManager* network = nullptr);

} // namespace PdfSourceLoader
