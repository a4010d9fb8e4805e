#include "DocumentCache.h"

#include "RemoteUrlPolicy.h"
#include "ReplyActivity.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <memory>

namespace {
const QString kPrefix = QStringLiteral("case-file-");
const QString kSuffix = QStringLiteral(".pdf");
} // namespace

DocumentCache::DocumentCache(std::optional<QString> documentsDirectory, qint64 maxDownloadBytes)
    : m_documentsDirectory(std::move(documentsDirectory)), m_maxDownloadBytes(maxDownloadBytes) {}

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

    auto file = std::make_unique<QSaveFile>(destination->toLocalFile());
    if (!file->open(QIODevice::WriteOnly))
        co_return Error{Error::Kind::File, 0, file->errorString()};

    QPointer<QNetworkReply> reply = network.get(DocumentDownload::request(url));
    DocumentDownload::guard(reply, m_maxDownloadBytes);
    bool writeFailed = false;
    QSaveFile* sink = file.get();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, sink, &writeFailed] {
        if (sink->write(reply->readAll()) < 0)
            writeFailed = true;
    });
    // Woken by the reply's end, or by its destruction when its manager goes (the model closing): a
    // download cut off that way ends here as cancelled rather than waiting forever.
    while (reply && !reply->isFinished()) {
        ReplyActivity activity{reply}; // named: g++ 12 mishandles temporaries across a suspension
        co_await activity;
    }
    if (!reply) {
        file->cancelWriting();
        co_return Error{Error::Kind::Network, 0, QStringLiteral("The request was cancelled.")};
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
    QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);

    if (DocumentDownload::wasRedirectRefused(reply)) {
        file->cancelWriting();
        co_return Error{Error::Kind::RefusedURL, 0, {}};
    }
    if (DocumentDownload::wasTooLarge(reply)) {
        file->cancelWriting();
        co_return Error{Error::Kind::TooLarge, 0, {}};
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        file->cancelWriting();
        co_return Error{Error::Kind::BadResponse, status.toInt(), {}};
    }
    if (reply->error() != QNetworkReply::NoError) {
        file->cancelWriting();
        co_return Error{Error::Kind::Network, 0, reply->errorString(), reply->error()};
    }
    if (file->write(reply->readAll()) < 0 || writeFailed) {
        file->cancelWriting();
        co_return Error{Error::Kind::File, 0, file->errorString()};
    }
    if (!file->commit())
        co_return Error{Error::Kind::File, 0, file->errorString()};
    co_return *destination;
}
