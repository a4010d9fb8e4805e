/*
 * Runs one text search at a time over the shown document through a PageRenderer and collects its
 * hits. Typed text waits in m_typed; each keystroke bumps m_typedGeneration and starts a coroutine
 * that sleeps kTypingPause, then searches only if no later keystroke or cancel has bumped the
 * generation since. Each search start and each renderer change bumps m_ticket, and renderer
 * results carrying an older ticket are dropped, so hits of an abandoned search never mix with the
 * running one. The first hit is shown as soon as its batch arrives, and step moves through the
 * hits with wraparound.
 */
#include "DocumentSearch.h"

#include "core/PropertyUpdate.h"

DocumentSearch::DocumentSearch(std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock::system()) {}

void DocumentSearch::setRenderer(PageRenderer* renderer) {
    // The old renderer's signals are cut first so that its late results cannot reach onFound.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    setTyped(std::nullopt);
    // Bumping the ticket also makes any searchDone still queued from the old renderer look stale.
    ++m_ticket;
    clearHits();
    updateProperty(this, m_needle, QString(), &DocumentSearch::needleChanged);
    setSearching(false);
    m_renderer = renderer;
    m_currentPage = 0;
    if (!renderer)
        return;
    m_connections = {
        connect(renderer, &PageRenderer::found, this, &DocumentSearch::onFound),
        connect(renderer, &PageRenderer::searchDone, this,
                [this](qint64 ticket) {
                    // A searchDone for a superseded search must not clear the searching flag or
                    // emit finished for the running one.
                    if (ticket != m_ticket)
                        return;
                    setSearching(false);
                    Q_EMIT finished();
                }),
    };
}

void DocumentSearch::type(const QString& needle) {
    if (needle.isEmpty()) {
        find(needle);
        return;
    }
    setTyped(needle);
    searchAfterPause(++m_typedGeneration);
}

QCoro::Task<> DocumentSearch::searchAfterPause(quint64 generation) {
    // The object can be destroyed during the sleep; the QPointer tells, and the local copy of the
    // shared_ptr keeps the clock alive across the suspension even then.
    QPointer<DocumentSearch> self(this);
    std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(kTypingPause);
    // Typing "a" then "ab" within the pause starts coroutines with generations 1 and 2; only the
    // second still matches when it wakes.
    if (self && self->m_typedGeneration == generation)
        self->searchTypedNow();
}

bool DocumentSearch::searchTypedNow() {
    if (!m_typed)
        return false;
    find(*m_typed);
    return true;
}

void DocumentSearch::setTyped(std::optional<QString> typed) {
    const bool wasPending = m_typed.has_value();
    m_typed = std::move(typed);
    // Clearing the typed text bumps the generation, so a coroutine still sleeping finds no match
    // and does nothing.
    if (!m_typed)
        ++m_typedGeneration;
    // Replacing one waiting text with another keeps the pending state, so no signal is sent.
    if (wasPending != m_typed.has_value())
        Q_EMIT typingPendingChanged();
}

void DocumentSearch::find(const QString& needle) {
    setTyped(std::nullopt);
    start(needle);
}

void DocumentSearch::start(const QString& needle) {
    ++m_ticket;
    clearHits();
    updateProperty(this, m_needle, needle, &DocumentSearch::needleChanged);
    // An empty needle or no renderer ends at once with finished, so listeners see the same end as
    // for a completed search.
    if (needle.isEmpty() || !m_renderer) {
        setSearching(false);
        Q_EMIT finished();
        return;
    }
    setSearching(true);
    // From the page on screen; the search wraps round to it.
    m_renderer->find(needle, m_ticket, std::max(0, m_currentPage));
}

void DocumentSearch::clearHits() {
    const bool had = !m_hits.isEmpty() || m_currentHit >= 0;
    m_hits.clear();
    m_currentHit = -1;
    if (had)
        Q_EMIT currentHitChanged();
}

void DocumentSearch::setSearching(bool searching) {
    updateProperty(this, m_searching, searching, &DocumentSearch::searchingChanged);
}

PdfSearchHit DocumentSearch::hit(int index) const {
    return m_hits.hit(index).value_or(PdfSearchHit{-1, {}});
}

void DocumentSearch::onFound(qint64 ticket, const QList<PdfSearchHit>& hits) {
    if (ticket != m_ticket || hits.isEmpty())
        return;
    // Hits come page by page: the first one is shown as soon as it is found.
    const bool first = m_hits.isEmpty();
    QList<PdfSearchHit> ofPage;
    for (const PdfSearchHit& hit : hits) {
        // Groups consecutive hits of one page into a run, each added under its page: hits on pages
        // 3, 3, 4 give add(3, two hits) then add(4, one hit). std::exchange hands the run over and
        // leaves ofPage empty.
        if (!ofPage.isEmpty() && ofPage.first().page != hit.page)
            m_hits.add(ofPage.first().page, std::exchange(ofPage, {}));
        ofPage.append(hit);
    }
    m_hits.add(ofPage.first().page, ofPage);
    if (first && !m_hits.isEmpty())
        showHit(0);
    Q_EMIT hitsAdded();
}

void DocumentSearch::setCurrent(int index) {
    updateProperty(this, m_currentHit, index, &DocumentSearch::currentHitChanged);
}

void DocumentSearch::showHit(int index) {
    if (index < 0 || index >= m_hits.total())
        return;
    setCurrent(index);
    Q_EMIT hitWanted(index);
}

void DocumentSearch::step(int by) {
    const int count = m_hits.total();
    if (count == 0)
        return;
    // The double modulo keeps the index in [0, count) for negative steps: with 5 hits, current 0
    // and by -1, (-1 % 5 + 5) % 5 = 4. With no current hit (-1) and by 1 the result is 0.
    showHit(((m_currentHit + by) % count + count) % count);
}
