/*
 * Registers the reader's statute endpoints: a paged list of major central Acts, a search, one
 * Act's detail, and saving a section into a user's project as a PDF. All four handlers share one
 * StatuteStore over the context's database; each holds the shared pointer, so the store lives as
 * long as the server keeps the handlers. The three read routes first pass admitReader, while the
 * save route goes through the context's JSON call check instead. Every refusal goes out through
 * refuse as {"success": false, "error": message}.
 */
#include "LibraryStore.h"
#include "PdfMaker.h"
#include "SearchTerms.h"
#include "StandinContext.h"
#include "StandinRoutes.h"
#include "StatuteStore.h"
#include "WireText.h"

#include <QJsonArray>
#include <QUrl>
#include <QUuid>
#include <httplib.h>
#include <memory>

namespace standin {

namespace {

constexpr const char* kActsPrefix = "/api/acts/acts/";

void refuse(httplib::Response& res, int status, const QString& message) {
    replyJson(res, status,
              QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("error"), message}});
}

// The statute reads answer only the reader client, which names itself in "x-tv-client". Anyone
// may read the corpus, but a bearer token that is sent must be valid.
bool admitReader(StandinContext& context, const httplib::Request& req, httplib::Response& res) {
    // A request without the header reads as an empty string here, so it is refused like any other
    // client name.
    if (req.get_header_value("x-tv-client") != "reader") {
        refuse(res, 403, QStringLiteral("This endpoint serves the reader only."));
        return false;
    }
    // Without an Authorization header the read goes through anonymously; with one, a failed check
    // ends the request and nothing more is written here.
    if (req.has_header("Authorization") && !context.authenticate(req, res))
        return false;
    return true;
}

// A whole number from a query parameter, clamped to [low, high]; fallback when absent or not a number.
int numberParam(const httplib::Request& req, const char* name, int fallback, int low, int high) {
    if (!req.has_param(name))
        return fallback;
    bool ok = false;
    const int value = QString::fromStdString(req.get_param_value(name)).toInt(&ok);
    // Example: limit=500 in [1, 100] gives 100; limit=abc, or a number too large for an int, fails
    // toInt and gives the fallback.
    return ok ? std::clamp(value, low, high) : fallback;
}

// The Act id as the client sent it: the one raw path segment after the prefix, percent-decoded.
// httplib routes on the decoded path, where an encoded "/" would look like a separator.
std::optional<QString> rawActId(const httplib::Request& req) {
    // req.target is the path as sent, still percent-encoded. For kAwkwardId the client encodes
    // "/", "?", "#", space and "%", so cutting at the first literal '?' removes only the real
    // query string, and decoding the single segment gives the id back.
    std::string target = req.target;
    if (const auto query = target.find('?'); query != std::string::npos)
        target.resize(query);
    const std::string prefix = kActsPrefix;
    if (target.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string segment = target.substr(prefix.size());
    // An empty segment, or a literal "/" that makes more than one segment, names no Act and ends
    // in the route's 404.
    if (segment.empty() || segment.find('/') != std::string::npos)
        return std::nullopt;
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(segment));
}

// Example: "a\n\n  b " gives ["a", "b"]: each line is trimmed and blank lines are dropped.
QStringList paragraphsOf(const QString& body) {
    QStringList paragraphs;
    for (const QString& line : body.split(u'\n'))
        if (!line.trimmed().isEmpty())
            paragraphs << line.trimmed();
    return paragraphs;
}

} // namespace

void registerStatuteRoutes(httplib::Server& server, StandinContext& context) {
    // The context is captured by reference in every handler, so it must outlive the server.
    auto store = std::make_shared<StatuteStore>(context.db());

    server.Get("/api/acts/central-acts",
               [&context, store](const httplib::Request& req, httplib::Response& res) {
                   if (!admitReader(context, req, res))
                       return;
                   // With page at most 100000 and limit at most 100, the store's offset stays at
                   // most 9999900.
                   const int page = numberParam(req, "page", 1, 1, 100000);
                   const int limit = numberParam(req, "limit", 30, 1, 100);
                   replyJson(res, 200,
                             QJsonObject{{QStringLiteral("success"), true},
                                         {QStringLiteral("data"), store->majorActs(page, limit)}});
               });

    server.Get("/api/acts/search", [&context, store](const httplib::Request& req, httplib::Response& res) {
        if (!admitReader(context, req, res))
            return;
        // get_param_value gives an empty string for a missing parameter, so a missing query and a
        // blank one get the same 400.
        const QString query = QString::fromStdString(req.get_param_value("query")).trimmed();
        if (query.isEmpty()) {
            refuse(res, 400, QStringLiteral("Give a \"query\" to search for."));
            return;
        }
        std::optional<QString> actType;
        if (req.has_param("actType")) {
            actType = QString::fromStdString(req.get_param_value("actType"));
            if (*actType != QLatin1String("CENTRAL") && *actType != QLatin1String("STATE")) {
                refuse(res, 400, QStringLiteral("\"actType\" is CENTRAL or STATE."));
                return;
            }
        }
        // distinct yields either a refusal text or the terms; the terms are searched joined by
        // single spaces, so runs of whitespace in the query collapse to one.
        const auto terms = SearchTerms::distinct(query, StatuteStore::words(query));
        if (const auto* refusal = std::get_if<QString>(&terms)) {
            refuse(res, 400, *refusal);
            return;
        }
        const auto found =
            store->search(std::get<QStringList>(terms).join(u' '), actType,
                          numberParam(req, "limit", 40, 1, 100), context.options().searchTimeLimitMs);
        // An empty result means a query ran past searchTimeLimitMs, which is answered with 503
        // rather than an empty list.
        if (!found) {
            refuse(res, 503, SearchTerms::tookTooLong());
            return;
        }
        const QJsonArray& results = *found;
        QJsonObject reply{{QStringLiteral("success"), true}, {QStringLiteral("results"), results}};
        // No match is still a 200 with success true; the error text is only added alongside the
        // empty results.
        if (results.isEmpty())
            reply.insert(QStringLiteral("error"), QStringLiteral("No provisions matched “%1”.").arg(query));
        replyJson(res, 200, reply);
    });

    server.Get(R"(/api/acts/acts/(.+))",
               [&context, store](const httplib::Request& req, httplib::Response& res) {
                   if (!admitReader(context, req, res))
                       return;
                   const auto actid = rawActId(req);
                   // An id that cannot be taken from the target and an unknown id get the same
                   // 404.
                   const auto act = actid ? store->act(*actid) : std::nullopt;
                   if (!act) {
                       refuse(res, 404, QStringLiteral("No such Act."));
                       return;
                   }
                   // The store's {"act", "sections"} object is sent with "success" added at its
                   // top level.
                   QJsonObject reply = *act;
                   reply.insert(QStringLiteral("success"), true);
                   replyJson(res, 200, reply);
               });

    server.Post("/api/reader/save-act-section", [&context, store](const httplib::Request& req,
                                                                  httplib::Response& res) {
        // An email account that has not verified its address may not save: 401, as for no token.
        const auto call = context.openJson(req, res, 401);
        if (!call)
            return;
        // The handler goes no further when the call is empty.
        const TokenClaims* caller = &call->caller;
        const QJsonObject* body = &call->body;
        const auto spaceId = wire::canonicalUuid(body->value(QStringLiteral("spaceId")).toString());
        const auto sectionId = wire::wholeNumber(body->value(QStringLiteral("sectionId")));
        // Either field failing gives one 400 that names both.
        if (!spaceId || !sectionId) {
            refuse(res, 400, QStringLiteral("Send \"spaceId\" (a UUID) and \"sectionId\" (a number)."));
            return;
        }
        // The space is looked up under the caller's own userId, so another user's project answers
        // 404 like a missing one.
        if (!context.library().space(caller->userId, *spaceId)) {
            refuse(res, 404, QStringLiteral("No such project."));
            return;
        }
        const auto section = store->section(*sectionId);
        if (!section) {
            refuse(res, 404, QStringLiteral("No such section."));
            return;
        }
        // Example: section "302" of an Act titled "Indian Penal Code" gives "s. 302, Indian Penal
        // Code"; a section without a number takes the Act title alone.
        const QString title = section->sectionNo.isEmpty()
                                  ? section->actTitle
                                  : QStringLiteral("s. %1, %2").arg(section->sectionNo, section->actTitle);
        QStringList paragraphs;
        if (!section->heading.isEmpty())
            paragraphs << section->heading;
        paragraphs << paragraphsOf(section->bodyText);
        UploadSeed upload;
        // A fresh uppercase UUID without braces each time, so saving the same section twice adds
        // two documents.
        upload.clientDocId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        upload.title = title;
        upload.bytes = makePdf(title, paragraphs);
        upload.processingFetches = 0;
        context.library().addUpload(caller->userId, *spaceId, upload);
        replyJson(res, 200, QJsonObject{{QStringLiteral("success"), true}});
    });
}

} // namespace standin
