/*
 * Builds the request for fetching a document and watches its reply. guard() hooks the reply's
 * redirect and progress signals and aborts on a refused redirect or an oversized body. It marks
 * the reply with a dynamic property first, so the caller can later tell which cause ended it.
 */
#include "DocumentDownload.h"

#include "core/RemoteUrlPolicy.h"

#include <QNetworkReply>

namespace DocumentDownload {

namespace {
// These property names are shared by guard() and the two queries, so the mark and the check use
// the same key.
const char* const redirectRefused = "tavrinRedirectRefused";
const char* const tooLarge = "tavrinTooLarge";
} // namespace

QNetworkRequest request(const QUrl& url) {
    QNetworkRequest request(url);
    request.setTransferTimeout(int(transferTimeout.count()));
    // With this policy, each redirect waits for redirectAllowed(), which guard() emits only after
    // checking the target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    // No cookies or cached credentials either: the document is fetched as an anonymous client.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    return request;
}

void guard(QNetworkReply* reply, qint64 limit) {
    // A bounded read buffer makes the transfer pause until the caller reads, as the header
    // describes.
    reply->setReadBufferSize(readAheadBytes);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (RemoteUrlPolicy::isAllowed(target)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            // The mark is set before the abort so it is already there when the reply finishes.
            reply->setProperty(redirectRefused, true);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, limit](qint64 received, qint64 total) {
                         // Qt reports a total of -1 when the length is not declared, which never
                         // exceeds the limit. In that case only the bytes received so far trip the
                         // cap.
                         if (received > limit || total > limit) {
                             reply->setProperty(tooLarge, true);
                             reply->abort();
                         }
                     });
}

bool wasRedirectRefused(const QNetworkReply* reply) {
    // A reply that was never marked has no such property, and an invalid QVariant converts to
    // false.
    return reply->property(redirectRefused).toBool();
}

bool wasTooLarge(const QNetworkReply* reply) {
    return reply->property(tooLarge).toBool();
}

} // namespace DocumentDownload
