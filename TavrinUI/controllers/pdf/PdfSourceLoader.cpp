#include "PdfSourceLoader.h"

#include "DocumentDownload.h"
#include "core/ApiRequestFrame.h"
#include "core/RemoteUrlPolicy.h"
#include "core/ReplyActivity.h"
#include "pdfengine/helper/PdfEngineHelpers.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QThread>
#include <QtConcurrent>

namespace PdfSourceLoader {

namespace {

const char* const writeFailed = "tavrinWriteFailed";

// The body goes to disk as it arrives, so that not even a large document is held in memory. The
// temporary file goes with the document (on Linux it never has a name, so not even a crash leaves it).
QCoro::Task<std::unique_ptr<QFile>> download(QUrl url, QNetworkAccessManager* network, qint64 maxBytes) {
    auto file =
        std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("tavrin-document-XXXXXX.pdf")));
    if (!file->open())
        co_return std::unique_ptr<QFile>();
    // Watched, not owned alone: the manager deletes its replies when it goes (the window closing).
    QPointer<QNetworkReply> reply(network->get(DocumentDownload::request(url)));
    const auto release = qScopeGuard([&reply] {
        if (reply)
            reply->deleteLater();
    });
    QNetworkReply* raw = reply.data();
    DocumentDownload::guard(raw, maxBytes);
    QTemporaryFile* out = file.get();
    auto save = [raw, out] {
        if (!raw->isOpen())
            return; // aborted
        const QByteArray chunk = raw->readAll();
        if (out->write(chunk) != chunk.size()) {
            raw->setProperty(writeFailed, true);
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, out, save);
    // Woken by the reply's end, or by its destruction with its manager: a download cut off that way
    // ends here without a document rather than waiting forever.
    while (reply && !reply->isFinished()) {
        ReplyActivity activity{reply}; // named: g++ 12 mishandles temporaries across a suspension
        co_await activity;
    }
    if (!reply)
        co_return std::unique_ptr<QFile>();
    save();
    QObject::disconnect(raw, nullptr, out, nullptr);
    // The guard's flags count even where its abort came too late to set an error.
    if (DocumentDownload::wasTooLarge(raw) || DocumentDownload::wasRedirectRefused(raw) ||
        raw->property(writeFailed).toBool() || raw->error() != QNetworkReply::NoError)
        co_return std::unique_ptr<QFile>();
    int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299 || !out->flush() || !out->seek(0))
        co_return std::unique_ptr<QFile>();
    co_return std::unique_ptr<QFile>(std::move(file));
}

QFuture<Opened> openOnPool(std::unique_ptr<QFile> file, std::shared_ptr<PdfEngine> engine) {
    QThread* owner = QThread::currentThread();
    if (!engine)
        engine = PdfEngineHelpers::shared();
    // Taken over by the task, which the pool always runs: its callables must be copyable.
    QFile* handed = file.release();
    return QtConcurrent::run([handed, owner, engine]() -> Opened {
        auto loaded = PdfDocument::load(std::unique_ptr<QFile>(handed), owner, engine);
        if (!loaded)
            return loaded.error();
        return std::shared_ptr<PdfDocument>(std::move(loaded).value());
    });
}

} // namespace

// The awaits stay out of nested scopes and return expressions: g++ 12 mishandles temporaries there.
QCoro::Task<std::unique_ptr<QFile>> fetch(DocumentSource source, QNetworkAccessManager* network,
                                          qint64 maxBytes) {
    const bool local = source.kind == DocumentSource::Kind::Local;
    if (local ? !source.url.isLocalFile() : !RemoteUrlPolicy::isAllowed(source.url))
        co_return std::unique_ptr<QFile>();
    if (local) {
        auto file = std::make_unique<QFile>(source.url.toLocalFile());
        co_return file;
    }
    if (!network)
        network = ApiRequestFrame::threadManager();
    std::unique_ptr<QFile> file = co_await download(source.url, network, maxBytes);
    co_return file;
}

QCoro::Task<Opened> openFile(std::unique_ptr<QFile> file, std::shared_ptr<PdfEngine> engine) {
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QFuture<Opened> opening = openOnPool(std::move(file), std::move(engine));
    Opened document = co_await opening;
    co_return document;
}

QCoro::Task<Opened> open(DocumentSource source, QNetworkAccessManager* network,
                         std::shared_ptr<PdfEngine> engine) {
    std::unique_ptr<QFile> file = co_await fetch(std::move(source), network);
    if (!file)
        co_return Opened(PdfOpenFailure::Unavailable);
    Opened document = co_await openFile(std::move(file), std::move(engine));
    co_return document;
}

} // namespace PdfSourceLoader
