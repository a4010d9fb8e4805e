#pragma once

#include <QString>
#include <QUrl>

// The backend base URL with an endpoint path ("api/reader/convert") appended after a "/".
namespace LibraryUrls {

QUrl endpoint(const QUrl& baseURL, const QString& path);

} // namespace LibraryUrls
