#include "PdfSourceLoader.h"

#include "ApiRequestFrame.h"
#include "DocumentDownload.h"
#include "RemoteUrlPolicy.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QtConcurrent>

namespace PdfSourceLoader {

namespace {

struct LaterDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QCoro::Task<std::optional<QByteArray>> download(QUrl url, QNetworkAccessManager* network, qint64 maxBytes) {
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(network->get(DocumentDownload::request(url)));
    QNetworkReply* raw = reply.get();
    DocumentDownload::guard(raw, maxBytes);
    co_await raw;
    // The guard's flags count even where its abort came too late to set an error.
    if (DocumentDownload::wasTooLarge(raw) || DocumentDownload::wasRedirectRefused(raw) ||
        raw->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        co_return std::nullopt;
    co_return raw->readAll();
}

QFuture<std::optional<QByteArray>> readLocal(const QUrl& url) {
    return QtConcurrent::run([path = url.toLocalFile()] { return readFile(path); });
}

QFuture<Opened> openOnPool(const QByteArray& bytes) {
    QThread* owner = QThread::currentThread();
    return QtConcurrent::run([bytes, owner]() -> Opened {
        auto loaded = PdfDocument::load(bytes, owner);
        if (!loaded)
            return loaded.error();
        return std::shared_ptr<PdfDocument>(std::move(loaded).value());
    });
}

} // namespace

// The awaits stay out of nested scopes and return expressions: g++ 12 mishandles temporaries there.
QCoro::Task<std::optional<QByteArray>> fetch(DocumentSource source, QNetworkAccessManager* network, qint64 maxBytes) {
    const bool local = source.kind == DocumentSource::Kind::Local;
    if (local ? !source.url.isLocalFile() : !RemoteUrlPolicy::isAllowed(source.url))
        co_return std::nullopt;
    if (!network)
        network = ApiRequestFrame::threadManager();
    std::optional<QByteArray> bytes;
    if (local)
        bytes = co_await readLocal(source.url);
    else
        bytes = co_await download(source.url, network, maxBytes);
    co_return bytes;
}

QCoro::Task<Opened> openBytes(QByteArray bytes) {
    Opened document = co_await openOnPool(bytes);
    co_return document;
}

QCoro::Task<Opened> open(DocumentSource source, QNetworkAccessManager* network) {
    std::optional<QByteArray> bytes = co_await fetch(std::move(source), network);
    if (!bytes)
        co_return Opened(PdfOpenFailure::Unavailable);
    Opened document = co_await openBytes(std::move(*bytes));
    co_return document;
}

} // namespace PdfSourceLoader
