#pragma once

#include "LibraryDocument.h"
#include "core/ApiRequest.h"
#include "core/Result.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

// Turns a picked file into a library document kept in "imports/<UUID>.pdf" of the Documents folder:
// a PDF is copied, a picture is drawn onto a page, a word-processor file is converted by the backend
// (which needs `session`). Reading, making and writing run on the thread pool. A failure is the whole
// sentence the user sees ("Couldn't import “name”: why").
namespace DocumentImporter {

QCoro::Task<Result<LibraryDocument, QString>> import(QUrl fileURL, std::optional<QString> documentsDirectory,
                                                     std::optional<ApiSession> session);

} // namespace DocumentImporter
