#pragma once

#include <QNetworkRequest>
#include <QUrl>
#include <chrono>

class QNetworkReply;

// The one policy for fetching a document's bytes from a link: an anonymous GET (no credentials,
// cookies or cached authentication), redirects followed only to places RemoteUrlPolicy allows, a
// transfer time-out, and a cap on the body's size.
namespace DocumentDownload {

inline constexpr std::chrono::milliseconds transferTimeout{60000};
// Larger than any document a reader opens; a link that sends more is refused.
inline constexpr qint64 maxBytes = qint64(1) << 30;
// How far the network may read ahead of the reader: past it, the transfer waits until the body is
// read (written to disk), so a fast server and a slow disk never pile the body up in memory.
inline constexpr qint64 readAheadBytes = qint64(1) << 20;

QNetworkRequest request(const QUrl& url);
// Watches a reply made from request(): bounds its read buffer to readAheadBytes, aborts it at a
// redirect to a place the policy refuses and once the body exceeds maxBytes (declared or received).
// Call right after the request is sent.
void guard(QNetworkReply* reply, qint64 limit = maxBytes);
// Whether guard refused the reply, and for which reason; check these before the reply's error, which
// an abort at the last progress report (the whole body in one piece) does not set.
bool wasRedirectRefused(const QNetworkReply* reply);
bool wasTooLarge(const QNetworkReply* reply);

} // namespace DocumentDownload
