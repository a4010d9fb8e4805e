#include "DocumentPassages.h"
#include "LibraryStore.h"
#include "StandinContext.h"
#include "StandinRoutes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <httplib.h>
#include <memory>

// The AI question stream of the stand-in. It is extractive: the answer is made of the passages of
// the caller's own space that share the most words with the question, cited by document and page.
namespace standin {

namespace {

constexpr int kPassages = 3;
// A question is a few sentences; a pasted page is still welcome, a pasted book is not.
constexpr int kMaxQuestionChars = 4000;

std::string eventLine(const QJsonObject& event) {
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + "\n\n";
}

QJsonArray sourcesJson(const std::vector<Passage>& passages) {
    QStringList order;
    QMap<QString, QList<int>> pages;
    for (const Passage& passage : passages) {
        if (!order.contains(passage.document))
            order.append(passage.document);
        if (!pages[passage.document].contains(passage.page))
            pages[passage.document].append(passage.page);
    }
    QJsonArray sources;
    for (const QString& document : order) {
        QJsonArray list;
        for (int page : pages[document])
            list.append(page);
        sources.append(QJsonObject{{QStringLiteral("source"), document}, {QStringLiteral("pages"), list}});
    }
    return sources;
}

QString answerText(const std::vector<Passage>& passages, bool grill) {
    if (passages.empty())
        return grill ? QStringLiteral("I found nothing in this project's documents to question you on yet.")
                     : QStringLiteral("I couldn't find anything about that in this project's documents.");
    QStringList lines;
    lines.append(grill ? QStringLiteral("## Questions the bench may put to you")
                       : QStringLiteral("**From the project's documents:**"));
    lines.append(QString());
    for (const Passage& passage : passages) {
        const QString cite = QStringLiteral("(%1, p. %2)").arg(passage.document).arg(passage.page);
        if (grill)
            lines.append(
                QStringLiteral("- The record reads: “%1” %2 How do you meet this?").arg(passage.text, cite));
        else
            lines.append(QStringLiteral("- %1 *%2*").arg(passage.text, cite));
    }
    return lines.join(u'\n');
}

// The answer in pieces of a few words, as a language model would stream it.
QStringList pieces(const QString& text) {
    QStringList result;
    QString piece;
    int words = 0;
    for (const QChar c : text) {
        piece.append(c);
        if (c == u' ' && ++words == 4) {
            result.append(piece);
            piece.clear();
            words = 0;
        }
    }
    if (!piece.isEmpty())
        result.append(piece);
    return result;
}

} // namespace

void registerAskRoutes(httplib::Server& server, StandinContext& context) {
    context.setGate("POST", "/api/reader/ask", RouteGate{64 * 1024, true, {}});
    // A stream holds its worker until the client has taken the last event: only a few at once, and
    // fewer per account, so that unread streams cannot take every worker.
    auto streams =
        context.places(context.options().maxAnswerStreams, context.options().maxAnswerStreamsPerUser,
                       QStringLiteral("Too many answers are streaming at once; try again shortly."));
    server.Post("/api/reader/ask", [&context, streams](const httplib::Request& req, httplib::Response& res) {
        const auto call = context.openJson(req, res);
        if (!call)
            return;
        const QString spaceId = call->body.value(QStringLiteral("spaceId")).toString();
        const QString question = call->body.value(QStringLiteral("question")).toString().trimmed();
        const bool grill = call->body.value(QStringLiteral("mode")).toString() == QLatin1String("grill");
        if (question.isEmpty()) {
            replyError(res, 400, QStringLiteral("Ask a question."));
            return;
        }
        if (question.size() > kMaxQuestionChars) {
            replyError(
                res, 400,
                QStringLiteral("Shorten the question to at most %1 characters.").arg(kMaxQuestionChars));
            return;
        }
        const auto files = context.library().spaceFiles(call->caller.userId, spaceId);
        if (!files) {
            replyError(res, 404, QStringLiteral("No such space."));
            return;
        }
        auto taken = streams->take({call->caller.userId});
        if (const auto* busy = std::get_if<Busy>(&taken)) {
            replyBusy(res, *busy);
            return;
        }
        auto place = std::get<ConcurrencyLimit::Place>(std::move(taken));
        const std::vector<Passage> passages = passagesOf(*files);
        // "Grill me" carries no subject of its own: it questions the opening passages.
        std::vector<Passage> picked =
            grill ? std::vector<Passage>(passages.begin(),
                                         passages.begin() + std::min<size_t>(kPassages, passages.size()))
                  : bestPassages(passages, question, kPassages);

        auto events = std::make_shared<std::vector<std::string>>();
        events->push_back(eventLine({{QStringLiteral("type"), QStringLiteral("sources")},
                                     {QStringLiteral("sources"), sourcesJson(picked)}}));
        const QString answer = answerText(picked, grill);
        for (const QString& piece : pieces(answer))
            events->push_back(eventLine(
                {{QStringLiteral("type"), QStringLiteral("delta")}, {QStringLiteral("text"), piece}}));
        events->push_back(eventLine(
            {{QStringLiteral("type"), QStringLiteral("done")}, {QStringLiteral("answer"), answer}}));

        // A demo run streams slowly enough to watch; tests get every event at once.
        const int pauseMs = context.options().demo ? 30 : 0;
        res.status = 200;
        res.set_header("Cache-Control", "no-cache");
        res.set_chunked_content_provider("text/event-stream",
                                         [&context, events, pauseMs, place](size_t, httplib::DataSink& sink) {
                                             for (const std::string& event : *events) {
                                                 if (!sink.write(event.data(), event.size()))
                                                     return false;
                                                 if (pauseMs > 0 && !context.pause(pauseMs))
                                                     return false;
                                             }
                                             sink.done();
                                             return true;
                                         });
    });
}

} // namespace standin
