#pragma once

#include "core/BackendContext.h"
#include "sync/api/CaseCard.h"
#include "sync/api/CaseLawClient.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The state and operations behind the case-law research screen: the scope and results of a search,
// the judgment picked for preview with its record and PDF location, and saving it into the project
// the screen was opened for.
//
// Owned by shared pointer: every operation holds the controller until its reply is handled, so a
// request that outlives the screen still finishes on a live object (and a save still reports).
// Operations never fail to their caller; every outcome lands in the observed fields. Each reply is
// tagged with the pick it was asked for: a judgment, PDF or save reply for a judgment that is no
// longer picked is dropped (a dropped PDF reply still ends loadingPdf).
class ResearchController : public QObject, public std::enable_shared_from_this<ResearchController> {
    Q_OBJECT

public:
    enum class Scope { All, SC, HC };

    struct SaveState {
        enum class Kind { Idle, Saving, Saved, Failed };
        Kind kind = Kind::Idle;
        QString message; // Failed only

        static SaveState idle() { return {}; }
        static SaveState saving() { return {Kind::Saving, {}}; }
        static SaveState saved() { return {Kind::Saved, {}}; }
        static SaveState failed(QString message) { return {Kind::Failed, std::move(message)}; }
        bool operator==(const SaveState&) const = default;
    };

    // network null: the calling thread's shared manager.
    static std::shared_ptr<ResearchController>
    create(BackendContext context, QUuid projectId, QString projectName,
           QNetworkAccessManager* network = nullptr,
           std::chrono::milliseconds timeout = CaseLawClient::kTimeout);

    // "All", "SC", "HC": the scope picker's labels.
    static QString rawValue(Scope scope);

    const QUuid& projectId() const { return m_projectId; }
    const QString& projectName() const { return m_projectName; }

    Scope scope() const { return m_scope; }
    void setScope(Scope scope);
    const QList<CaseCard>& results() const { return m_results; }
    bool searching() const { return m_searching; }
    const std::optional<QString>& searchNote() const { return m_searchNote; }
    // Whether the last search failed (its note then says why) rather than found nothing; read with
    // searchNoteChanged. A server that could not be reached at all is said as such.
    bool searchFailed() const { return m_searchFailed; }
    bool searchUnreachable() const { return m_searchUnreachable; }
    // Whether the picked judgment's record failed because no server answered.
    bool detailUnreachable() const { return m_detailUnreachable; }
    const std::optional<CaseCard>& selected() const { return m_selected; }
    const std::optional<JudgmentDetail>& detail() const { return m_detail; }
    const std::optional<QString>& detailError() const { return m_detailError; }
    bool loadingDetail() const { return m_loadingDetail; }
    const SaveState& saveState() const { return m_saveState; }
    const std::optional<QUrl>& pdfURL() const { return m_pdfURL; }
    bool pdfRendered() const { return m_pdfRendered; }
    const std::optional<QString>& pdfError() const { return m_pdfError; }
    // Whether the PDF's location failed because no server answered (read with pdfErrorChanged).
    bool pdfUnreachable() const { return m_pdfUnreachable; }
    bool loadingPdf() const { return m_loadingPdf; }

    // Searches for the query trimmed of white space, in the current scope; ignored when the trimmed
    // query is shorter than two characters or a search runs.
    QCoro::Task<> search(QString query);
    // Runs the last search again ("Try again"); nothing before a search.
    QCoro::Task<> retrySearch();
    // Picks a result and fetches its record; always runs, also for the card already picked.
    QCoro::Task<> select(CaseCard card);
    // Fetches the picked judgment's PDF location, unless one is known or being fetched.
    QCoro::Task<> loadPdf();
    // Saves the picked judgment into the project, unless a save runs. Gives true when the backend
    // saved it, also when another judgment was picked meanwhile (whose save state stays untouched).
    QCoro::Task<bool> save();

Q_SIGNALS:
    void scopeChanged();
    void resultsChanged();
    void searchingChanged();
    void searchNoteChanged();
    void selectedChanged();
    void detailChanged();
    void detailErrorChanged();
    void loadingDetailChanged();
    void saveStateChanged();
    // A judgment was saved into the project (also when the save ends after the screen has gone).
    void saved(QUuid projectId);
    void pdfURLChanged();
    void pdfRenderedChanged();
    void pdfErrorChanged();
    void loadingPdfChanged();

private:
    ResearchController(BackendContext context, QUuid projectId, QString projectName,
                       QNetworkAccessManager* network, std::chrono::milliseconds timeout);

    void setSearching(bool value);
    void setSearchNote(std::optional<QString> value);
    void setDetailError(std::optional<QString> value);
    void setLoadingDetail(bool value);
    void setSaveState(SaveState value);
    void setPdfURL(std::optional<QUrl> value);
    void setPdfRendered(bool value);
    void setPdfError(std::optional<QString> value);
    void setLoadingPdf(bool value);

    CaseLawClient m_client;
    const QUuid m_projectId;
    const QString m_projectName;

    Scope m_scope = Scope::All;
    QList<CaseCard> m_results;
    bool m_searching = false;
    std::optional<QString> m_searchNote;
    bool m_searchFailed = false;
    bool m_searchUnreachable = false;
    bool m_detailUnreachable = false;
    bool m_pdfUnreachable = false;
    QString m_lastQuery;
    std::optional<CaseCard> m_selected;
    std::optional<JudgmentDetail> m_detail;
    std::optional<QString> m_detailError;
    bool m_loadingDetail = false;
    SaveState m_saveState;
    std::optional<QUrl> m_pdfURL;
    bool m_pdfRendered = false;
    std::optional<QString> m_pdfError;
    bool m_loadingPdf = false;
    // Counts picks: the tag of every judgment, PDF and save request.
    quint64 m_pick = 0;
};
