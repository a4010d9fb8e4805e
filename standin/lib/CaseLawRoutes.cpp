/*
 * Wires the case-law HTTP endpoints onto the server: search, judgment details, a PDF link, the
 * public PDF download, and saving a judgment into a user's space. Each JSON endpoint first passes
 * through context.openJson, which may itself reply and stop the handler. Those that name one
 * judgment share requestedJudgment for the checks on source and id and for the error reply. All
 * handlers share a single CaseLawStore through a shared_ptr. The PDF link the pdf endpoint returns
 * is built by pdfPath, and it matches the pattern of the GET route that serves it.
 */
#include "CaseLawStore.h"
#include "LibraryStore.h"
#include "SearchTerms.h"
#include "StandinContext.h"
#include "StandinRoutes.h"
#include "WireText.h"

#include <QJsonArray>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <httplib.h>
#include <memory>

namespace standin {

namespace {

// Maps an empty field to JSON null, so fixtures with no summary or headnote (110, 112, 2014) send
// null rather than "".
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The similarity is derived from the list position, not a real score: rank 0 gives 1.0, rank 1
// gives 0.5, and rank 24, the last of at most 25 results, gives 0.04. The case_id is sent as
// decimal text for High Court fixtures and as a number for Supreme Court ones.
QJsonObject resultJson(const JudgmentFixture& j, int rank) {
    return QJsonObject{
        {QStringLiteral("case_id"), j.idAsText ? QJsonValue(QString::number(j.id)) : QJsonValue(j.id)},
        {QStringLiteral("source_table"), j.source},
        {QStringLiteral("citation"), j.citation},
        {QStringLiteral("title"), j.title},
        {QStringLiteral("court"), j.court},
        {QStringLiteral("court_badge"), j.courtBadge},
        {QStringLiteral("judgment_date"), j.judgmentDate},
        {QStringLiteral("bench"), j.bench},
        {QStringLiteral("summary"), textOrNull(j.summary)},
        {QStringLiteral("headnote"), textOrNull(j.headnote)},
        {QStringLiteral("similarity"), 1.0 / (1.0 + rank)},
    };
}

QJsonObject judgmentJson(const JudgmentFixture& j) {
    return QJsonObject{
        {QStringLiteral("citation"), j.citation},
        {QStringLiteral("title"), j.title},
        {QStringLiteral("court"), j.court},
        {QStringLiteral("judgment_date"), j.judgmentDate},
        {QStringLiteral("bench"), j.bench},
        {QStringLiteral("summary"), textOrNull(j.summary)},
        {QStringLiteral("headnote"), textOrNull(j.headnote)},
        {QStringLiteral("judgment_text"), j.text},
    };
}

// A linear search over the two entries of caseLawSources(). A missing or non-string "source"
// becomes an empty QString, and that is rejected here.
bool knownSource(const QString& source) {
    const auto& sources = caseLawSources();
    return std::find(sources.begin(), sources.end(), source) != sources.end();
}

// The judgment a request names by "source" (one of the fixed list) and "id" (integer or decimal
// text), or nothing after writing the error reply.
std::optional<JudgmentFixture> requestedJudgment(CaseLawStore& store, const QJsonObject& body,
                                                 httplib::Response& res) {
    const QString source = body.value(QStringLiteral("source")).toString();
    if (!knownSource(source)) {
        replyError(res, 400, QStringLiteral("Unknown judgment source."));
        return std::nullopt;
    }
    // The id may arrive as a JSON whole number or as decimal text such as "2001". Text that
    // toLongLong rejects, like "12a" or "", leaves id empty, and the request then gets the 404
    // reply rather than a 400.
    const QJsonValue idValue = body.value(QStringLiteral("id"));
    std::optional<qint64> id = wire::wholeNumber(idValue);
    if (!id && idValue.isString()) {
        bool ok = false;
        const qint64 parsed = idValue.toString().toLongLong(&ok);
        if (ok)
            id = parsed;
    }
    // The store is asked only after both the source and the id are valid. A miss writes the 404
    // here, so callers need only return when the result is empty.
    auto judgment = id ? store.judgment(source, *id) : std::nullopt;
    if (!judgment)
        replyError(res, 404, QStringLiteral("No judgment with that id."));
    return judgment;
}

// For example, the High Court fixture 2001 gives /caselaw/pdf/hc_judgments/2001.pdf, which the GET
// route's pattern captures back into the source and the id.
QString pdfPath(const JudgmentFixture& j) {
    return QStringLiteral("/caselaw/pdf/%1/%2.pdf").arg(j.source).arg(j.id);
}

} // namespace

void registerCaseLawRoutes(httplib::Server& server, StandinContext& context) {
    // One store serves every handler, and each lambda keeps it alive by holding its own copy of
    // the shared_ptr. The context is captured by reference, so it must outlive the server.
    auto store = std::make_shared<CaseLawStore>(context);

    // A search sends a few words; its body never needs more than this.
    context.setGate("POST", "/api/reader/caselaw/search", RouteGate{16 * 1024, true, {}});
    server.Post("/api/reader/caselaw/search", [&context, store](const httplib::Request& req,
                                                                httplib::Response& res) {
        const auto call = context.openJson(req, res);
        if (!call)
            return;
        auto refuse = [&res](int status, const QString& message) {
            replyJson(res, status,
                      QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("error"), message}});
        };
        const QString query = call->body.value(QStringLiteral("query")).toString().trimmed();
        // Checked after trimming, so a query of " a " counts as one character and is refused.
        if (query.size() < 2)
            return refuse(400, QStringLiteral("Type at least two characters."));
        // distinct yields either a refusal message or the list of search terms; the refusal goes
        // back unchanged as a 400.
        const auto terms = SearchTerms::distinct(query, CaseLawStore::words(query));
        if (const auto* refusal = std::get_if<QString>(&terms))
            return refuse(400, *refusal);
        const bool onlySc = call->body.value(QStringLiteral("only_sc")).toBool();
        const bool onlyHc = call->body.value(QStringLiteral("only_hc")).toBool();
        QJsonArray results;
        // When both filters are set, nothing can match, so the search is skipped and the reply is
        // success with an empty results list.
        if (!(onlySc && onlyHc)) {
            const auto courts = onlySc   ? CaseLawStore::Courts::SupremeCourt
                                : onlyHc ? CaseLawStore::Courts::HighCourts
                                         : CaseLawStore::Courts::All;
            // At most 25 results, bounded by the configured time limit. An empty optional means
            // the time ran out, and the reply is a 503 carrying SearchTerms' message.
            const auto found = store->search(std::get<QStringList>(terms).join(u' '), courts, 25,
                                             context.options().searchTimeLimitMs);
            if (!found)
                return refuse(503, SearchTerms::tookTooLong());
            for (size_t i = 0; i < found->size(); ++i)
                results.append(resultJson((*found)[i], int(i)));
        }
        replyJson(res, 200,
                  QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("results"), results}});
    });

    server.Post("/api/reader/caselaw/judgment", [&context, store](const httplib::Request& req,
                                                                  httplib::Response& res) {
        const auto call = context.openJson(req, res);
        if (!call)
            return;
        const QJsonObject* body = &call->body;
        if (const auto judgment = requestedJudgment(*store, *body, res))
            replyJson(res, 200, QJsonObject{{QStringLiteral("judgment"), judgmentJson(*judgment)}});
    });

    server.Post("/api/reader/caselaw/pdf",
                [&context, store](const httplib::Request& req, httplib::Response& res) {
                    const auto call = context.openJson(req, res);
                    if (!call)
                        return;
                    const QJsonObject* body = &call->body;
                    if (const auto judgment = requestedJudgment(*store, *body, res))
                        replyJson(res, 200,
                                  QJsonObject{{QStringLiteral("success"), true},
                                              {QStringLiteral("url"), context.origin() + pdfPath(*judgment)},
                                              {QStringLiteral("rendered"), !judgment->officialPdf}});
                });

    // The PDFs are public records: fetched without a token, like any link the client downloads.
    server.Get(
        R"(/caselaw/pdf/([a-z_]+)/(\d+)\.pdf)", [store](const httplib::Request& req, httplib::Response& res) {
            bool ok = false;
            // An id with too many digits for a qint64 matches \d+ but fails toLongLong, and it
            // falls through to the 404 below.
            const qint64 id = QString::fromStdString(req.matches[2].str()).toLongLong(&ok);
            const QString source = QString::fromStdString(req.matches[1].str());
            // The source is checked against the fixed list before the store is asked, so any other
            // name matching [a-z_]+ also gets a 404.
            const auto judgment = ok && knownSource(source) ? store->judgment(source, id) : std::nullopt;
            if (!judgment) {
                replyError(res, 404, QStringLiteral("No such judgment."));
                return;
            }
            res.set_content(CaseLawStore::pdf(*judgment).toStdString(), "application/pdf");
        });

    // Saving files the judgment's PDF as a document of the caller's own space, so that the next
    // refresh of the space's documents lists it.
    server.Post("/api/reader/save-judgment", [&context, store](const httplib::Request& req,
                                                               httplib::Response& res) {
        const auto call = context.openJson(req, res);
        if (!call)
            return;
        const TokenClaims* caller = &call->caller;
        const QJsonObject* body = &call->body;
        const auto spaceId = wire::canonicalUuid(body->value(QStringLiteral("spaceId")).toString());
        // The space must be a valid UUID and belong to the caller. This check runs before the
        // judgment lookup, so a request bad in both ways reports only the project error.
        if (!spaceId || !context.library().space(caller->userId, *spaceId)) {
            replyJson(
                res, 404,
                QJsonObject{{QStringLiteral("success"), false},
                            {QStringLiteral("error"), QStringLiteral("That project is not on the server.")}});
            return;
        }
        const auto judgment = requestedJudgment(*store, *body, res);
        if (!judgment)
            return;
        UploadSeed seed;
        // Each save gets a new uppercase UUID without braces, so saving the same judgment twice
        // adds two separate documents.
        seed.clientDocId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        seed.title = judgment->title;
        seed.bytes = CaseLawStore::pdf(*judgment);
        seed.processingFetches = 0;
        context.library().addUpload(caller->userId, *spaceId, seed);
        replyJson(res, 200, QJsonObject{{QStringLiteral("success"), true}});
    });
}

} // namespace standin
