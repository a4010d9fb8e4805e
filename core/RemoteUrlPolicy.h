#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Which URLs that come from the backend or from stored records may be used at all: https with a
// host, or http to a loopback address (the stand-in). Anything else (plain http elsewhere, file:,
// other schemes, relative or malformed text) counts as absent.
namespace RemoteUrlPolicy {

bool isAllowed(const QUrl& url);
// The URL that text forms when it is allowed; nothing otherwise.
std::optional<QUrl> usableUrl(const QString& text);
// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const QString& host);

} // namespace RemoteUrlPolicy
