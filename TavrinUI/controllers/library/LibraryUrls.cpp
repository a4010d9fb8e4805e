#include "LibraryUrls.h"

namespace LibraryUrls {

QUrl endpoint(const QUrl& baseURL, const QString& path) {
    QUrl url = baseURL;
    QString basePath = url.path();
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    url.setPath(basePath + path);
    return url;
}

} // namespace LibraryUrls
