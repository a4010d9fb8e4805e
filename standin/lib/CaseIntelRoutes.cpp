#include "DocumentPassages.h"
#include "LibraryStore.h"
#include "StandinContext.h"
#include "StandinRoutes.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <httplib.h>

// The four case-intelligence actions of the stand-in, worked out by simple rules from the files of
// the caller's case: no language model.
namespace standin {

namespace {

struct DatedPassage {
    QDate date;
    Passage passage;
};

const QStringList& monthNames() {
    static const QStringList names{
        QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
        QStringLiteral("april"),   QStringLiteral("may"),      QStringLiteral("june"),
        QStringLiteral("july"),    QStringLiteral("august"),   QStringLiteral("september"),
        QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december")};
    return names;
}

// "12 January 2024", "4th day of April 2024" and "18-04-2024" forms.
std::vector<QDate> datesIn(const QString& text) {
    static const QRegularExpression written(QStringLiteral(
        "\\b(\\d{1,2})(?:st|nd|rd|th)?(?: day of)? (January|February|March|April|May|June|July|"
        "August|September|October|November|December),? (\\d{4})\\b"));
    static const QRegularExpression numeric(QStringLiteral("\\b(\\d{1,2})[-/.](\\d{1,2})[-/.](\\d{4})\\b"));
    std::vector<QDate> dates;
    for (auto it = written.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QDate date(match.captured(3).toInt(),
                         int(monthNames().indexOf(match.captured(2).toLower())) + 1,
                         match.captured(1).toInt());
        if (date.isValid())
            dates.push_back(date);
    }
    for (auto it = numeric.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
        if (date.isValid())
            dates.push_back(date);
    }
    return dates;
}

std::vector<DatedPassage> datedPassages(const std::vector<Passage>& passages) {
    std::vector<DatedPassage> dated;
    for (const Passage& passage : passages)
        for (const QDate& date : datesIn(passage.text))
            dated.push_back({date, passage});
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return a.date < b.date; });
    return dated;
}

QString cite(const Passage& passage) {
    return QStringLiteral("(%1, p. %2)").arg(passage.document).arg(passage.page);
}

QJsonArray timeline(const std::vector<Passage>& passages) {
    QJsonArray entries;
    for (const DatedPassage& entry : datedPassages(passages))
        entries.append(QStringLiteral("%1 — %2 %3")
                           .arg(entry.date.toString(QStringLiteral("d MMMM yyyy")), entry.passage.text,
                                cite(entry.passage)));
    return entries;
}

// Two documents that put one event, named by the same key word, on different dates.
QJsonArray contradictions(const std::vector<Passage>& passages) {
    static const QStringList events{
        QStringLiteral("arrested"), QStringLiteral("registered"), QStringLiteral("filed"),
        QStringLiteral("supplied"), QStringLiteral("rejected"),   QStringLiteral("dishonoured"),
        QStringLiteral("let"),      QStringLiteral("paid"),       QStringLiteral("issued"),
        QStringLiteral("served"),   QStringLiteral("executed"),   QStringLiteral("signed")};
    const std::vector<DatedPassage> dated = datedPassages(passages);
    QJsonArray found;
    for (const QString& event : events) {
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(event),
                                      QRegularExpression::CaseInsensitiveOption);
        std::vector<DatedPassage> mentions;
        for (const DatedPassage& entry : dated)
            if (entry.passage.text.contains(word))
                mentions.push_back(entry);
        for (size_t i = 0; i < mentions.size(); ++i)
            for (size_t j = i + 1; j < mentions.size(); ++j)
                if (mentions[i].date != mentions[j].date &&
                    mentions[i].passage.document != mentions[j].passage.document)
                    found.append(QStringLiteral("“%1” is dated %2 %3 but %4 %5")
                                     .arg(event, mentions[i].date.toString(QStringLiteral("d MMMM yyyy")),
                                          cite(mentions[i].passage),
                                          mentions[j].date.toString(QStringLiteral("d MMMM yyyy")),
                                          cite(mentions[j].passage)));
    }
    return found;
}

// The first two passages of every document.
QJsonArray openings(const std::vector<Passage>& passages) {
    QJsonArray lines;
    QMap<QString, int> taken;
    for (const Passage& passage : passages)
        if (taken[passage.document]++ < 2)
            lines.append(QStringLiteral("%1: %2").arg(passage.document, passage.text));
    return lines;
}

using Action = QJsonObject (*)(const QString& caseName, const std::vector<DocumentFile>&,
                               const std::vector<Passage>&);

QJsonObject summaryReply(const QString& caseName, const std::vector<DocumentFile>& files,
                         const std::vector<Passage>& passages) {
    return {
        {QStringLiteral("success"), true},
        {QStringLiteral("summary"), QJsonObject{{QStringLiteral("case"), caseName},
                                                {QStringLiteral("documents_read"), int(files.size())},
                                                {QStringLiteral("opening_passages"), openings(passages)}}}};
}

QJsonObject timelineReply(const QString&, const std::vector<DocumentFile>&,
                          const std::vector<Passage>& passages) {
    return {{QStringLiteral("success"), true}, {QStringLiteral("timeline"), timeline(passages)}};
}

QJsonObject contradictionsReply(const QString&, const std::vector<DocumentFile>&,
                                const std::vector<Passage>& passages) {
    QJsonArray found = contradictions(passages);
    if (found.isEmpty())
        found.append(QStringLiteral("No two case files give different dates for the same event."));
    return {{QStringLiteral("success"), true}, {QStringLiteral("contradictions"), found}};
}

QJsonObject briefReply(const QString& caseName, const std::vector<DocumentFile>& files,
                       const std::vector<Passage>& passages) {
    QJsonArray documents;
    for (const DocumentFile& file : files)
        documents.append(file.title);
    QJsonArray dates = timeline(passages);
    while (dates.size() > 5)
        dates.removeLast();
    return {{QStringLiteral("success"), true},
            {QStringLiteral("brief"), QJsonObject{{QStringLiteral("case"), caseName},
                                                  {QStringLiteral("documents"), documents},
                                                  {QStringLiteral("key_dates"), dates},
                                                  {QStringLiteral("points_to_press"), openings(passages)}}}};
}

} // namespace

void registerCaseIntelRoutes(httplib::Server& server, StandinContext& context) {
    const std::pair<const char*, Action> routes[] = {
        {"/api/case-intelligence/summary", summaryReply},
        {"/api/case-intelligence/timeline", timelineReply},
        {"/api/case-intelligence/contradictions", contradictionsReply},
        {"/api/case-intelligence/hearing-brief", briefReply},
    };
    for (const auto& route : routes) {
        // Captured by name: clang 14 cannot capture a structured binding.
        const Action action = route.second;
        server.Post(route.first, [&context, action](const httplib::Request& req, httplib::Response& res) {
            const auto call = context.openJson(req, res);
            if (!call)
                return;
            const TokenClaims* caller = &call->caller;
            const QJsonObject* body = &call->body;
            const QString cnr = body->value(QStringLiteral("cnr")).toString().trimmed();
            const auto files =
                cnr.isEmpty() ? std::nullopt : context.library().caseFiles(caller->userId, cnr);
            if (!files) {
                replyJson(res, 404,
                          QJsonObject{{QStringLiteral("success"), false},
                                      {QStringLiteral("error"), QStringLiteral("No case with that CNR.")}});
                return;
            }
            QString caseName;
            for (const QJsonValue& value : context.library().cases(caller->userId)) {
                const QJsonObject item = value.toObject();
                if (item.value(QStringLiteral("cnr")).toString() == cnr)
                    caseName = item.value(QStringLiteral("name")).toString();
            }
            replyJson(res, 200, action(caseName, *files, passagesOf(*files)));
        });
    }
}

} // namespace standin
