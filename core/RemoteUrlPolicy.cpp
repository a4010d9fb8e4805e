/*
 * Allows https to any host and http only to localhost or a loopback address; usableUrl parses text
 * strictly and returns the URL only when isAllowed accepts it.
 */
#include "core/RemoteUrlPolicy.h"

#include <QHostAddress>

namespace RemoteUrlPolicy {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isAllowed(const QUrl& url) {
    // An empty host rejects relative text and file: URLs before the scheme is looked at.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return true;
    return scheme == QStringLiteral("http") && isLoopbackHost(url.host());
}

std::optional<QUrl> usableUrl(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!isAllowed(url))
        return std::nullopt;
    return url;
}

} // namespace RemoteUrlPolicy
