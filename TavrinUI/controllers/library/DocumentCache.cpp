#include "DocumentCache.h"

#include "core/RemoteUrlPolicy.h"
#include "core/ReplyActivity.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace {
const QString kPrefix = QStringLiteral("case-file-");
const QString kSuffix = QStringLiteral(".pdf");
} // namespace

DocumentCache::DocumentCache(std::optional<QString> documentsDirectory, qint64 maxDownloadBytes,
                             BackgroundSaveFile::ChunkWrite write)
    : m_documentsDirectory(std::move(documentsDirectory)), m_maxDownloadBytes(maxDownloadBytes),
      m_write(std::move(write)) {}

std::optional<QString> DocumentCache::directory() const {
    if (!m_documentsDirectory)
        return std::nullopt;
    const QString path = QDir(*m_documentsDirectory).filePath(QStringLiteral("offline"));
    QDir().mkpath(path);
    return path;
}

std::optional<QUrl> DocumentCache::fileURL(qint64 fileId) const {
    const auto dir = directory();
    if (!dir)
        return std::nullopt;
    return QUrl::fromLocalFile(QDir(*dir).filePath(kPrefix + QString::number(fileId) + kSuffix));
}

std::optional<QUrl> DocumentCache::cachedURL(qint64 fileId) const {
    auto url = fileURL(fileId);
    if (!url || !QFileInfo::exists(url->toLocalFile()))
        return std::nullopt;
    return url;
}

std::optional<qint64> DocumentCache::fileIdFromName(const QString& name) {
    if (!name.startsWith(kPrefix) || !name.endsWith(kSuffix))
        return std::nullopt;
    const QString number = name.mid(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (number.isEmpty())
        return std::nullopt;
    int start = (number[0] == QLatin1Char('+') || number[0] == QLatin1Char('-')) ? 1 : 0;
    if (start == number.size())
        return std::nullopt;
    for (int i = start; i < number.size(); ++i) {
        if (number[i] < QLatin1Char('0') || number[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = number.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QSet<qint64> DocumentCache::cachedFileIds() const {
    QSet<qint64> ids;
    if (!m_documentsDirectory)
        return ids;
    // Listed where it would be, without making it: the program lists it at every start, and one that
    // never downloads needs no folder.
    const QDir dir(QDir(*m_documentsDirectory).filePath(QStringLiteral("offline")));
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (auto id = fileIdFromName(name))
            ids.insert(*id);
    }
    return ids;
}

QCoro::Task<Result<QUrl, DocumentCache::Error>>
DocumentCache::download(qint64 fileId, QUrl url, QNetworkAccessManager& network) const {
    if (auto existing = cachedURL(fileId))
        co_return *existing;
    const auto destination = fileURL(fileId);
    if (!destination)
        co_return Error{Error::Kind::NoDirectory, 0, {}};
    if (!RemoteUrlPolicy::isAllowed(url))
        co_return Error{Error::Kind::RefusedURL, 0, {}};

    // Written and committed on the pool: a slow disk never holds the window.
    BackgroundSaveFile file(destination->toLocalFile(), m_write);
    // Sent before the first wait: after it, this cache and the network manager may be gone (the
    // model closing), and only the reply says so.
    QPointer<QNetworkReply> reply = network.get(DocumentDownload::request(url));
    DocumentDownload::guard(reply, m_maxDownloadBytes);
    // Futures named, not temporaries of the co_await expressions: g++ 12 destroys such temporaries twice.
    QFuture<BackgroundSaveFile::Outcome> opening = file.open();
    if (const auto failure = co_await opening) {
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
        co_return Error{Error::Kind::File, 0, *failure};
    }
    // The bytes go to the file as they arrive, and no faster than the disk takes them: past the
    // read-ahead bound the reply is left to fill its own buffer, which holds the transfer back.
    for (;;) {
        while (reply && reply->bytesAvailable() > 0 && file.pendingBytes() < DocumentDownload::readAheadBytes)
            file.write(reply->read(DocumentDownload::readAheadBytes - file.pendingBytes()));
        if (file.failed()) {
            if (reply)
                reply->abort();
            break;
        }
        if (!reply || (reply->isFinished() && reply->bytesAvailable() == 0))
            break;
        if (file.pendingBytes() >= DocumentDownload::readAheadBytes) {
            QFuture<void> written = file.written();
            co_await written;
            continue;
        }
        // Woken by the reply's bytes or end, or by its destruction when its manager goes (the model
        // closing): a download cut off that way ends here as cancelled rather than waiting forever.
        ReplyActivity activity{reply}; // named: g++ 12 mishandles temporaries across a suspension
        co_await activity;
    }
    std::optional<Error> error;
    if (!reply) {
        error = Error{Error::Kind::Network, 0, QStringLiteral("The request was cancelled.")};
    } else {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (DocumentDownload::wasRedirectRefused(reply))
            error = Error{Error::Kind::RefusedURL, 0, {}};
        else if (DocumentDownload::wasTooLarge(reply))
            error = Error{Error::Kind::TooLarge, 0, {}};
        else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
            error = Error{Error::Kind::BadResponse, status.toInt(), {}};
        else if (reply->error() != QNetworkReply::NoError && !file.failed())
            error = Error{Error::Kind::Network, 0, reply->errorString(), reply->error()};
        reply->deleteLater();
    }
    if (error) {
        QFuture<void> cancelling = file.cancel();
        co_await cancelling;
        co_return *error;
    }
    QFuture<BackgroundSaveFile::Outcome> committing = file.commit();
    if (const auto failure = co_await committing)
        co_return Error{Error::Kind::File, 0, *failure};
    co_return *destination;
}
