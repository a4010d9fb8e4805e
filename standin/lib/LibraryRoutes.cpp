#include "LibraryStore.h"
#include "StandinContext.h"
#include "StandinRoutes.h"
#include "WireText.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <httplib.h>

namespace standin {

namespace {

// Reads one optional key of a space registration: absent, null, or a value of the right type.
// Returns false for a value of another type.
bool readText(const QJsonObject& body, const QString& key, GivenField<QString>& field) {
    if (!body.contains(key))
        return true;
    const QJsonValue value = body.value(key);
    field.given = true;
    if (value.isNull())
        return true;
    if (!value.isString())
        return false;
    field.value = value.toString();
    return true;
}

bool readId(const QJsonObject& body, const QString& key, GivenField<qint64>& field) {
    if (!body.contains(key))
        return true;
    const QJsonValue value = body.value(key);
    field.given = true;
    if (value.isNull())
        return true;
    if (const auto number = wire::wholeNumber(value)) {
        field.value = *number;
        return true;
    }
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
    bool ok = false;
    const qint64 parsed = value.toString().toLongLong(&ok);
    if (!value.isString() || !digits.match(value.toString()).hasMatch() || !ok)
        return false;
    field.value = parsed;
    return true;
}

QJsonObject spaceJson(const SpaceRecord& space) {
    auto text = [](const std::optional<QString>& v) {
        return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
    };
    return QJsonObject{
        {QStringLiteral("id"), space.id},
        {QStringLiteral("name"), text(space.name)},
        {QStringLiteral("folder_id"),
         space.folderId ? QJsonValue(*space.folderId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("cnr"), text(space.cnr)},
        {QStringLiteral("case_ref"), text(space.caseRef)},
    };
}

std::optional<QString> pathUuid(const httplib::Request& req) {
    return wire::canonicalUuid(QString::fromStdString(req.matches[1].str()));
}

} // namespace

void registerLibraryRoutes(httplib::Server& server, StandinContext& context) {
    server.Post("/api/reader/spaces", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto call = context.openJson(req, res);
        if (!call)
            return;
        const TokenClaims* caller = &call->caller;
        const QJsonObject* body = &call->body;
        const auto id = wire::canonicalUuid(body->value(QStringLiteral("id")).toString());
        if (!id) {
            replyError(res, 400, QStringLiteral("A space needs an \"id\" that is a UUID."));
            return;
        }
        SpaceUpdate update;
        if (!readText(*body, QStringLiteral("name"), update.name) ||
            !readId(*body, QStringLiteral("folderId"), update.folderId) ||
            !readText(*body, QStringLiteral("cnr"), update.cnr) ||
            !readText(*body, QStringLiteral("caseRef"), update.caseRef)) {
            replyError(
                res, 400,
                QStringLiteral("\"name\", \"cnr\" and \"caseRef\" must be texts, \"folderId\" a number."));
            return;
        }
        for (const auto* field : {&update.name, &update.cnr, &update.caseRef})
            if (field->value && !storableText(*field->value, res))
                return;
        context.library().registerSpace(caller->userId, *id, update);
        replyJson(res, 200, QJsonObject{{QStringLiteral("success"), true}});
    });

    server.Get("/api/reader/spaces", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto caller = context.authenticate(req, res);
        if (!caller)
            return;
        QJsonArray spaces;
        for (const auto& space : context.library().spaces(caller->userId))
            spaces.append(spaceJson(space));
        replyJson(res, 200,
                  QJsonObject{{QStringLiteral("success"), true},
                              {QStringLiteral("spaces"), spaces},
                              {QStringLiteral("deleted"),
                               QJsonArray::fromStringList(context.library().deletedSpaces(caller->userId))}});
    });

    server.Delete(R"(/api/reader/spaces/([^/]+))",
                  [&context](const httplib::Request& req, httplib::Response& res) {
                      const auto caller = context.authenticate(req, res);
                      if (!caller)
                          return;
                      const auto id = pathUuid(req);
                      if (!id || !context.library().deleteSpace(caller->userId, *id)) {
                          replyError(res, 404, QStringLiteral("No such space."));
                          return;
                      }
                      replyJson(res, 200, QJsonObject{{QStringLiteral("success"), true}});
                  });

    server.Get(R"(/api/reader/spaces/([^/]+)/documents)", [&context](const httplib::Request& req,
                                                                     httplib::Response& res) {
        const auto caller = context.authenticate(req, res);
        if (!caller)
            return;
        const auto id = pathUuid(req);
        const auto contents = id ? context.library().spaceContents(caller->userId, *id) : std::nullopt;
        if (!contents) {
            replyError(res, 404, QStringLiteral("No such space."));
            return;
        }
        replyJson(res, 200, *contents);
    });

    server.Get("/api/reader/cases", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto caller = context.authenticate(req, res);
        if (!caller)
            return;
        replyJson(res, 200,
                  QJsonObject{{QStringLiteral("success"), true},
                              {QStringLiteral("cases"), context.library().cases(caller->userId)}});
    });

    server.Delete(R"(/api/case-files/([^/]+))",
                  [&context](const httplib::Request& req, httplib::Response& res) {
                      const auto caller = context.authenticate(req, res);
                      if (!caller)
                          return;
                      static const QRegularExpression decimal(QStringLiteral("^-?\\d+$"));
                      const QString text = QString::fromStdString(req.matches[1].str());
                      bool ok = false;
                      const qint64 fileId = text.toLongLong(&ok);
                      const auto outcome = decimal.match(text).hasMatch() && ok
                                               ? context.library().deleteCaseFile(caller->userId, fileId)
                                               : LibraryStore::CaseFileDeletion{};
                      switch (outcome.outcome) {
                      case LibraryStore::Deletion::Deleted:
                          replyJson(res, 200, QJsonObject{{QStringLiteral("success"), true}});
                          break;
                      case LibraryStore::Deletion::NotFound:
                          replyError(res, 404, QStringLiteral("No such file."));
                          break;
                      case LibraryStore::Deletion::Refused:
                          res.status = 403;
                          if (outcome.message)
                              replyError(res, 403, *outcome.message);
                          break;
                      }
                  });

    server.Delete(R"(/api/reader/uploads/([^/]+))",
                  [&context](const httplib::Request& req, httplib::Response& res) {
                      const auto caller = context.authenticate(req, res);
                      if (!caller)
                          return;
                      const auto id = pathUuid(req);
                      if (!id || !context.library().deleteUploads(caller->userId, *id)) {
                          replyError(res, 404, QStringLiteral("No such upload."));
                          return;
                      }
                      replyJson(res, 200, QJsonObject{{QStringLiteral("success"), true}});
                  });

    registerUploadRoutes(server, context);
    registerFileRoutes(server, context);
    registerConvertRoutes(server, context);
}

} // namespace standin
