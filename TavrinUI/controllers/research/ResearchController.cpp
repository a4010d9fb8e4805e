#include "ResearchController.h"

#include "common/ServerReach.h"
#include "core/PropertyUpdate.h"
#include "core/RemoteUrlPolicy.h"
#include "text/Graphemes.h"

namespace {

// Trims the Unicode white space and line breaks at both ends.
QString trimmedQuery(const QString& query) {
    qsizetype begin = 0;
    qsizetype end = query.size();
    while (begin < end && query.at(begin).isSpace())
        ++begin;
    while (end > begin && query.at(end - 1).isSpace())
        --end;
    return query.mid(begin, end - begin);
}

} // namespace

std::shared_ptr<ResearchController> ResearchController::create(BackendContext context, QUuid projectId,
                                                               QString projectName,
                                                               QNetworkAccessManager* network,
                                                               std::chrono::milliseconds timeout) {
    return std::shared_ptr<ResearchController>(
        new ResearchController(std::move(context), projectId, std::move(projectName), network, timeout));
}

ResearchController::ResearchController(BackendContext context, QUuid projectId, QString projectName,
                                       QNetworkAccessManager* network, std::chrono::milliseconds timeout)
    : m_client(context, network, timeout), m_projectId(projectId), m_projectName(std::move(projectName)) {}

QString ResearchController::rawValue(Scope scope) {
    switch (scope) {
    case Scope::All:
        return QStringLiteral("All");
    case Scope::SC:
        return QStringLiteral("SC");
    case Scope::HC:
        return QStringLiteral("HC");
    }
    return {};
}

void ResearchController::setScope(Scope scope) {
    updateProperty(this, m_scope, scope, &ResearchController::scopeChanged);
}
void ResearchController::setSearching(bool value) {
    updateProperty(this, m_searching, value, &ResearchController::searchingChanged);
}
void ResearchController::setSearchNote(std::optional<QString> value) {
    updateProperty(this, m_searchNote, std::move(value), &ResearchController::searchNoteChanged);
}
void ResearchController::setDetailError(std::optional<QString> value) {
    updateProperty(this, m_detailError, std::move(value), &ResearchController::detailErrorChanged);
}
void ResearchController::setLoadingDetail(bool value) {
    updateProperty(this, m_loadingDetail, value, &ResearchController::loadingDetailChanged);
}
void ResearchController::setSaveState(SaveState value) {
    updateProperty(this, m_saveState, std::move(value), &ResearchController::saveStateChanged);
}
void ResearchController::setPdfURL(std::optional<QUrl> value) {
    updateProperty(this, m_pdfURL, std::move(value), &ResearchController::pdfURLChanged);
}
void ResearchController::setPdfRendered(bool value) {
    updateProperty(this, m_pdfRendered, value, &ResearchController::pdfRenderedChanged);
}
void ResearchController::setPdfError(std::optional<QString> value) {
    updateProperty(this, m_pdfError, std::move(value), &ResearchController::pdfErrorChanged);
}
void ResearchController::setLoadingPdf(bool value) {
    updateProperty(this, m_loadingPdf, value, &ResearchController::loadingPdfChanged);
}

QCoro::Task<> ResearchController::search(QString query) {
    const QString trimmed = trimmedQuery(query);
    if (Graphemes::count(trimmed) < 2 || m_searching)
        co_return;
    const auto self = shared_from_this();
    m_lastQuery = trimmed;
    setSearching(true);
    m_searchFailed = false;
    m_searchUnreachable = false;
    setSearchNote(std::nullopt);
    const bool onlySc = m_scope == Scope::SC;
    const bool onlyHc = m_scope == Scope::HC;
    auto reply = co_await m_client.search(trimmed, onlySc, onlyHc);
    if (reply) {
        m_results = reply->results.value_or(QList<CaseCard>{});
        Q_EMIT resultsChanged();
        if (m_results.isEmpty())
            setSearchNote(reply->error.value_or(QStringLiteral("No judgments matched.")));
    } else {
        m_results.clear();
        Q_EMIT resultsChanged();
        m_searchFailed = true;
        m_searchUnreachable = ServerReach::isUnreachable(reply.error());
        setSearchNote(m_searchUnreachable ? ServerReach::advice()
                                          : QStringLiteral("Search failed: ") + describe(reply.error()));
    }
    setSearching(false);
}

QCoro::Task<> ResearchController::retrySearch() {
    if (!m_lastQuery.isEmpty())
        co_await search(m_lastQuery);
}

QCoro::Task<> ResearchController::select(CaseCard card) {
    const auto self = shared_from_this();
    const quint64 pick = ++m_pick;
    m_selected = card;
    Q_EMIT selectedChanged();
    m_detail.reset();
    Q_EMIT detailChanged();
    m_detailUnreachable = false;
    setDetailError(std::nullopt);
    setPdfURL(std::nullopt);
    setPdfRendered(false);
    setPdfError(std::nullopt);
    setSaveState(SaveState::idle());
    setLoadingDetail(true);

    auto reply = co_await m_client.judgment(card.source(), card.caseId);
    if (pick != m_pick)
        co_return; // a later pick owns the record fields and loadingDetail now
    if (reply) {
        m_detail = reply->judgment;
        Q_EMIT detailChanged();
        if (!m_detail)
            setDetailError(reply->error.value_or(QStringLiteral("Couldn't load this judgment.")));
    } else {
        m_detailUnreachable = ServerReach::isUnreachable(reply.error());
        setDetailError(m_detailUnreachable
                           ? ServerReach::advice()
                           : QStringLiteral("Couldn't load this judgment: ") + describe(reply.error()));
    }
    setLoadingDetail(false);
}

QCoro::Task<> ResearchController::loadPdf() {
    if (!m_selected || m_pdfURL || m_loadingPdf)
        co_return;
    const auto self = shared_from_this();
    const quint64 pick = m_pick;
    const CaseCard card = *m_selected;
    setLoadingPdf(true);
    m_pdfUnreachable = false;
    setPdfError(std::nullopt);

    auto reply = co_await m_client.pdf(card.source(), card.caseId);
    if (pick == m_pick) {
        if (reply) {
            // Only https, or http to this computer: any other location counts as none.
            const auto url = RemoteUrlPolicy::usableUrl(reply->url.value_or(QString()));
            if (url) {
                setPdfURL(*url);
                setPdfRendered(reply->rendered.value_or(false));
            } else {
                setPdfError(reply->error.value_or(QStringLiteral("Couldn't load the judgment PDF.")));
            }
        } else {
            m_pdfUnreachable = ServerReach::isUnreachable(reply.error());
            setPdfError(m_pdfUnreachable
                            ? ServerReach::advice()
                            : QStringLiteral("Couldn't load the judgment PDF: ") + describe(reply.error()));
        }
    }
    // Also for a dropped reply: the PDF of the judgment picked now may be asked for.
    setLoadingPdf(false);
}

QCoro::Task<bool> ResearchController::save() {
    if (!m_selected || m_saveState.kind == SaveState::Kind::Saving)
        co_return false;
    const auto self = shared_from_this();
    const quint64 pick = m_pick;
    const CaseCard card = *m_selected;
    setSaveState(SaveState::saving());

    auto reply = co_await m_client.saveJudgment(m_projectId, card.source(), card.caseId);
    const bool done = reply && reply->success.value_or(false);
    if (pick == m_pick) {
        if (done)
            setSaveState(SaveState::saved());
        else if (reply)
            setSaveState(
                SaveState::failed(reply->error.value_or(QStringLiteral("Couldn't save the judgment."))));
        else
            setSaveState(SaveState::failed(describe(reply.error())));
    }
    if (done)
        Q_EMIT saved(m_projectId);
    co_return done;
}
