#pragma once

#include "core/Clock.h"
#include "pdfengine/PageRenderer.h"
#include "pdfengine/SearchHitList.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>

// The search of the document shown: the needle (typed text is searched once typing pauses, one search
// per pause rather than one per key), the hits as the renderer's worker sends them page by page
// (numbered across pages for "n of m"), and the current hit. Without widgets: the view says which page
// it shows (setCurrentPage) and brings into sight the hit hitWanted names.
class DocumentSearch : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString needle READ needle NOTIFY needleChanged)
    Q_PROPERTY(int hitCount READ hitCount NOTIFY hitsAdded)
    Q_PROPERTY(int currentHit READ currentHit NOTIFY currentHitChanged)
    Q_PROPERTY(bool searching READ isSearching NOTIFY searchingChanged)
    Q_PROPERTY(bool typingPending READ typingPending NOTIFY typingPendingChanged)

public:
    // How long typing must pause before what was typed is searched.
    static constexpr std::chrono::milliseconds kTypingPause{250};

    explicit DocumentSearch(std::shared_ptr<Clock> clock = Clock::system(), QObject* parent = nullptr);

    // The renderer of the document shown, or null for none: the search and its hits end either way.
    void setRenderer(PageRenderer* renderer);
    // The page that takes most of the view: a search starts there, so that the nearest hits come first.
    void setCurrentPage(int page) { m_currentPage = page; }

    // Typed text, searched once typing pauses for kTypingPause; an empty text ends the search at once.
    void type(const QString& needle);
    // Searches at once from the current page (an empty needle ends the search); drops a typed text
    // still waiting for its pause.
    void find(const QString& needle);
    // Searches a typed text still waiting for its pause now; false when none waits.
    bool searchTypedNow();
    bool typingPending() const { return m_typed.has_value(); }

    const QString& needle() const { return m_needle; }
    bool isSearching() const { return m_searching; }
    const SearchHitList& hits() const { return m_hits; }
    int hitCount() const { return m_hits.total(); }
    // Hit `index` with its page and rectangles; page -1 for none.
    PdfSearchHit hit(int index) const;
    int currentHit() const { return m_currentHit; }
    // Makes hit `index` the current one and asks for it to be shown.
    void showHit(int index);
    // The hit `by` places on from the current one, wrapping round at either end.
    void step(int by);

Q_SIGNALS:
    void needleChanged();
    void searchingChanged();
    void typingPendingChanged();
    void hitsAdded();
    // The running search went through its last page (or ended at once, without a needle).
    void finished();
    void currentHitChanged();
    // The current hit: bring its rectangles into sight.
    void hitWanted(int index);

private:
    void start(const QString& needle);
    void setTyped(std::optional<QString> typed);
    QCoro::Task<> searchAfterPause(quint64 generation);
    void onFound(qint64 ticket, const QList<PdfSearchHit>& hits);
    void setCurrent(int index);
    void setSearching(bool searching);
    void clearHits();

    std::shared_ptr<Clock> m_clock;
    QPointer<PageRenderer> m_renderer;
    QList<QMetaObject::Connection> m_connections;
    int m_currentPage = 0;
    std::optional<QString> m_typed; // waiting for typing to pause
    quint64 m_typedGeneration = 0;
    QString m_needle;
    bool m_searching = false;
    qint64 m_ticket = 0;
    SearchHitList m_hits;
    int m_currentHit = -1;
};
