#include "LibraryStore.h"
#include "StandinContext.h"
#include "StandinRoutes.h"
#include "WireText.h"

#include <QCryptographicHash>
#include <QFile>
#include <httplib.h>

namespace standin {

namespace {

// Presign and complete belong to the reader client; it names itself in "x-tv-client".
bool fromReader(const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("x-tv-client") == "reader")
        return true;
    replyError(res, 400, QStringLiteral("This endpoint serves the reader client only."));
    return false;
}

QString sizeLimitText(qint64 bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    return QStringLiteral("%1 bytes").arg(bytes);
}

// What the presigned PUT refuses on its headers alone: a second credential, a type other than a
// PDF's; and, before it reads a large body, a key that is not live or a length other than the
// one presigned.
std::optional<CallerRefusal> refuseUploadHeaders(const httplib::Request& req) {
    if (req.has_header("Authorization"))
        return CallerRefusal{
            400, QStringLiteral("An upload link carries its own key; send no Authorization header.")};
    const QString type =
        QString::fromStdString(req.get_header_value("Content-Type")).section(u';', 0, 0).trimmed();
    if (type.compare(QStringLiteral("application/pdf"), Qt::CaseInsensitive) != 0)
        return CallerRefusal{400, QStringLiteral("Uploads must be sent as application/pdf.")};
    return std::nullopt;
}

QString uploadKey(const httplib::Request& req) {
    const std::string prefix = "/upload/";
    return QString::fromStdString(req.path.substr(std::min(prefix.size(), req.path.size())));
}

std::optional<CallerRefusal> refuseUploadKey(StandinContext& context, const httplib::Request& req) {
    if (auto refused = refuseUploadHeaders(req))
        return refused;
    const auto slot = context.library().uploadSlot(uploadKey(req));
    if (!slot)
        return CallerRefusal{403, QStringLiteral("This upload link is not valid.")};
    if (req.has_header("Content-Length") &&
        QByteArray::fromStdString(req.get_header_value("Content-Length")).trimmed().toLongLong() !=
            slot->size)
        return CallerRefusal{400,
                             QStringLiteral("The upload's size differs from the size it was presigned for.")};
    return std::nullopt;
}

// Reads the body to its end, keeping none of it, so that the connection can carry the next request.
bool discardBody(const httplib::ContentReader& read) {
    return read([](const char*, size_t) { return true; });
}

} // namespace

void registerUploadRoutes(httplib::Server& server, StandinContext& context) {
    // Whole files sent to the server: presigned uploads and conversions share an account's places.
    auto uploads = context.places(context.options().maxUploads, context.options().maxUploadsPerUser,
                                  QStringLiteral("Too many uploads are in progress; try again shortly."));
    const qint64 fileBody = context.options().maxUploadBytes + 1024 * 1024;
    context.setGate(
        "PUT", "/upload/[^/]+",
        RouteGate{fileBody, false,
                  [&context](const httplib::Request& req) { return refuseUploadKey(context, req); }, uploads,
                  [&context](const httplib::Request& req) {
                      const auto slot = context.library().uploadSlot(uploadKey(req));
                      return QStringList{slot ? slot->owner : QString()};
                  }});
    context.setGate("POST", "/api/reader/convert",
                    RouteGate{fileBody, true, {}, uploads, [&context](const httplib::Request& req) {
                                  const auto caller = context.caller(req);
                                  const auto* claims = std::get_if<TokenClaims>(&caller);
                                  return QStringList{claims ? claims->userId : QString()};
                              }});

    server.Post("/api/reader/uploads/presign", [&context](const httplib::Request& req,
                                                          httplib::Response& res) {
        const auto caller = context.authenticate(req, res);
        if (!caller || !fromReader(req, res))
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto spaceId = wire::canonicalUuid(body->value(QStringLiteral("spaceId")).toString());
        const auto docId = wire::canonicalUuid(body->value(QStringLiteral("docId")).toString());
        const auto size = wire::wholeNumber(body->value(QStringLiteral("size")));
        if (!spaceId || !docId || !size || *size < 0) {
            replyError(res, 400,
                       QStringLiteral("A presign request needs \"spaceId\", \"docId\" and \"size\"."));
            return;
        }
        if (!context.library().space(caller->userId, *spaceId)) {
            replyError(res, 404, QStringLiteral("No such space."));
            return;
        }
        const qint64 limit = context.options().maxUploadBytes;
        if (*size > limit) {
            replyError(
                res, 413,
                QStringLiteral("This file is larger than the %1 upload limit.").arg(sizeLimitText(limit)));
            return;
        }
        if (!context.roomFor(caller->userId, *size, res))
            return;
        const QString key = context.library().createUploadSlot(caller->userId, *spaceId, *docId, *size);
        replyJson(
            res, 200,
            QJsonObject{{QStringLiteral("uploadUrl"), context.origin() + QStringLiteral("/upload/") + key},
                        {QStringLiteral("expiresIn"), 3600}});
    });

    // The presigned PUT: the key in the URL is the only credential. Like a storage host, it
    // refuses a request that brings a second one. The bytes go to disk as they arrive, and an
    // account has only a few uploads in progress at once (the gate's places), so slow uploads hold
    // neither memory nor every worker.
    server.Put(R"(/upload/([^/]+))", [&context](const httplib::Request& req, httplib::Response& res,
                                                const httplib::ContentReader& read) {
        if (const auto refused = refuseUploadHeaders(req)) {
            discardBody(read);
            replyError(res, *refused->status, refused->message);
            return;
        }
        const QString key = QString::fromStdString(req.matches[1].str());
        const auto slot = context.library().uploadSlot(key);
        if (!slot) {
            discardBody(read);
            replyError(res, 403, QStringLiteral("This upload link is not valid."));
            return;
        }
        const QString path = context.library().newUploadPath();
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                      QFile::ReadOwner | QFile::WriteOwner)) {
            discardBody(read);
            replyError(res, 500, QStringLiteral("The upload could not be stored."));
            return;
        }
        const qint64 limit = std::min(slot->size, context.options().maxUploadBytes);
        QCryptographicHash md5(QCryptographicHash::Md5);
        qint64 received = 0;
        bool stored = true;
        // The request log keeps a body's first bytes (see StandinContext::setRecordedBody), here
        // as they pass; httplib hands the request over as const, but it is this worker's own.
        std::string& logged = const_cast<httplib::Request&>(req).body;
        const size_t logBytes = size_t(std::max<qint64>(0, context.options().requestLogBodyBytes));
        // Past the limit or a failed write the rest is still read (the stream's cap bounds it),
        // so that it is not taken for the next request.
        const bool whole = read([&](const char* data, size_t size) {
            received += qint64(size);
            if (logged.size() < logBytes)
                logged.append(data, std::min(size, logBytes - logged.size()));
            if (!stored || received > limit)
                return true;
            md5.addData(QByteArrayView(data, qsizetype(size)));
            stored = out.write(data, qint64(size)) == qint64(size);
            return true;
        });
        stored = out.flush() && stored;
        out.close();
        const auto use = whole && stored && received <= limit
                             ? context.library().useUploadSlot(key, path, received)
                             : LibraryStore::SlotUse::SizeMismatch;
        if (use != LibraryStore::SlotUse::Stored)
            QFile::remove(path);
        if (!whole || !stored) {
            replyError(res, whole ? 500 : 400,
                       whole ? QStringLiteral("The upload could not be stored.")
                             : QStringLiteral("The upload did not arrive whole."));
            return;
        }
        if (received > context.options().maxUploadBytes) {
            replyError(res, 413, QStringLiteral("This file is larger than the upload limit."));
            return;
        }
        switch (use) {
        case LibraryStore::SlotUse::Stored:
            res.status = 200;
            res.set_header("ETag", '"' + md5.result().toHex().toStdString() + '"');
            break;
        case LibraryStore::SlotUse::UnknownKey:
            replyError(res, 403, QStringLiteral("This upload link is not valid."));
            break;
        case LibraryStore::SlotUse::SizeMismatch:
            replyError(res, 400,
                       QStringLiteral("The upload's size differs from the size it was presigned for."));
            break;
        }
    });

    server.Post("/api/reader/uploads/complete", [&context](const httplib::Request& req,
                                                           httplib::Response& res) {
        const auto caller = context.authenticate(req, res);
        if (!caller || !fromReader(req, res))
            return;
        const auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto spaceId = wire::canonicalUuid(body->value(QStringLiteral("spaceId")).toString());
        const auto docId = wire::canonicalUuid(body->value(QStringLiteral("docId")).toString());
        const QJsonValue title = body->value(QStringLiteral("title"));
        if (!spaceId || !docId || !title.isString()) {
            replyError(res, 400,
                       QStringLiteral("A complete request needs \"spaceId\", \"docId\" and \"title\"."));
            return;
        }
        if (!storableText(title.toString(), res))
            return;
        if (!context.library().space(caller->userId, *spaceId)) {
            replyError(res, 404, QStringLiteral("No such space."));
            return;
        }
        const auto id = context.library().completeUpload(caller->userId, *spaceId, *docId, title.toString());
        if (!id) {
            replyError(res, 409, QStringLiteral("Nothing was uploaded for this document."));
            return;
        }
        replyJson(res, 200, QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("id"), *id}});
    });
}

} // namespace standin
