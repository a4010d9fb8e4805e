#pragma once

#include "DocumentSource.h"
#include "pdfengine/PdfDocument.h"

#include <QCoroTask>
#include <QFile>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Gets and opens the PDF of a DocumentSource without blocking the GUI thread.
// A local source must be a file URL: the file is opened on the thread pool, where it stays on disk
// and is read as pages need it. A remote source must be https, or http to a loopback address (also
// after every redirect): it is downloaded with no credentials of any kind into a temporary file as
// it arrives, stopped once it grows past maxDownloadBytes, then opened like a local file; the
// temporary file goes with the document. Anything else, a failed read or download, a file that is
// not a PDF or a PDF refused as damaged give the failure. Documents are opened with the program's PDF
// engine, PdfEngineHelpers::shared() (each document's engine in a helper process of its own), unless
// another is given.
namespace PdfSourceLoader {

// A remote document larger than this is refused, announced or not: no PDF of a court record comes
// near it.
inline constexpr qint64 maxDownloadBytes = 256LL * 1024 * 1024;

// The file to open for a source, not opened yet for a local one, or nothing; the manager defaults
// to the calling thread's shared one.
QCoro::Task<std::unique_ptr<QFile>> fetch(DocumentSource source, QNetworkAccessManager* network = nullptr,
                                          qint64 maxBytes = maxDownloadBytes);
using Opened = Result<std::shared_ptr<PdfDocument>, PdfOpenFailure>;

// Opens a file on the thread pool; the document is handed to the calling thread.
QCoro::Task<Opened> openFile(std::unique_ptr<QFile> file, std::shared_ptr<PdfEngine> engine = {});
// fetch, then openFile.
QCoro::Task<Opened> open(DocumentSource source, QNetworkAccessManager* network = nullptr,
                         std::shared_ptr<PdfEngine> engine = {});

} // namespace PdfSourceLoader
