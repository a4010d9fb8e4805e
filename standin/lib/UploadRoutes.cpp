#include "LibraryStore.h"
#include "StandinContext.h"
#include "StandinRoutes.h"
#include "WireText.h"

#include <QCryptographicHash>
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

std::optional<CallerRefusal> refuseUploadKey(StandinContext& context, const httplib::Request& req) {
    if (auto refused = refuseUploadHeaders(req))
        return refused;
    const std::string prefix = "/upload/";
    const auto size =
        context.library().uploadSlotSize(QString::fromStdString(req.path.substr(prefix.size())));
    if (!size)
        return CallerRefusal{403, QStringLiteral("This upload link is not valid.")};
    if (req.has_header("Content-Length") &&
        QByteArray::fromStdString(req.get_header_value("Content-Length")).trimmed().toLongLong() != *size)
        return CallerRefusal{400,
                             QStringLiteral("The upload's size differs from the size it was presigned for.")};
    return std::nullopt;
}

} // namespace

void registerUploadRoutes(httplib::Server& server, StandinContext& context) {
    context.setGate("PUT", "/upload/[^/]+",
                    RouteGate{context.options().maxUploadBytes + 1024 * 1024, false,
                              [&context](const httplib::Request& req) {
                                  return refuseUploadKey(context, req);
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
    // refuses a request that brings a second one.
    server.Put(R"(/upload/([^/]+))", [&context](const httplib::Request& req, httplib::Response& res) {
        if (const auto refused = refuseUploadHeaders(req)) {
            replyError(res, *refused->status, refused->message);
            return;
        }
        if (qint64(req.body.size()) > context.options().maxUploadBytes) {
            replyError(res, 413, QStringLiteral("This file is larger than the upload limit."));
            return;
        }
        const QByteArray bytes = QByteArray::fromStdString(req.body);
        switch (context.library().useUploadSlot(QString::fromStdString(req.matches[1].str()), bytes)) {
        case LibraryStore::SlotUse::Stored:
            res.status = 200;
            res.set_header(
                "ETag",
                '"' + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString() + '"');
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
