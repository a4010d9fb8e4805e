#include "DocumentSearch.h"

#include "core/PropertyUpdate.h"

DocumentSearch::DocumentSearch(std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock::system()) {}

void DocumentSearch::setRenderer(PageRenderer* renderer) {
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    setTyped(std::nullopt);
    ++m_ticket;
    clearHits();
    updateProperty(this, m_needle, QString(), &DocumentSearch::needleChanged);
    setSearching(false);
    m_renderer = renderer;
    m_currentPage = 0;
    m_visible.clear();
    if (!renderer)
        return;
    m_connections = {
        connect(renderer, &PageRenderer::found, this, &DocumentSearch::onFound),
        connect(renderer, &PageRenderer::counted, this, &DocumentSearch::onCounted),
        connect(renderer, &PageRenderer::measured, this, &DocumentSearch::onMeasured),
        connect(renderer, &PageRenderer::searchDone, this,
                [this](qint64 ticket) {
                    if (ticket != m_ticket)
                        return;
                    setSearching(false);
                    Q_EMIT finished();
                }),
    };
}

void DocumentSearch::setPagesInView(int currentPage, QList<int> visible) {
    m_currentPage = currentPage;
    m_visible = std::move(visible);
    measureHitsInView();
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
    QPointer<DocumentSearch> self(this);
    std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(kTypingPause);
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
    if (!m_typed)
        ++m_typedGeneration;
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
    if (needle.isEmpty() || !m_renderer) {
        setSearching(false);
        Q_EMIT finished();
        return;
    }
    setSearching(true);
    // From the page on screen, so that the nearest hits come first; the search wraps round to it. The
    // pages on screen and next to them are measured as the search reaches them; others only counted.
    QList<int> near = m_visible;
    if (!near.isEmpty()) {
        near.append(near.last() + 1);
        near.append(near.first() - 1);
    }
    m_renderer->find(needle, m_ticket, std::max(0, m_currentPage), near);
}

void DocumentSearch::clearHits() {
    const bool had = !m_hits.isEmpty() || m_currentHit >= 0;
    m_hits.clear();
    m_measureAsked.clear();
    m_scrollToHitOnMeasure = false;
    m_currentHit = -1;
    if (had)
        Q_EMIT currentHitChanged();
}

void DocumentSearch::setSearching(bool searching) {
    updateProperty(this, m_searching, searching, &DocumentSearch::searchingChanged);
}

PdfSearchHit DocumentSearch::hit(int index) const {
    if (std::optional<PdfSearchHit> hit = m_hits.hit(index))
        return *hit;
    return {m_hits.pageOf(index), {}};
}

void DocumentSearch::onFound(qint64 ticket, const QList<PdfSearchHit>& hits) {
    if (ticket != m_ticket || hits.isEmpty())
        return;
    // Hits come page by page: the first one is shown as soon as it is found.
    const bool first = m_hits.isEmpty();
    QList<PdfSearchHit> ofPage;
    for (const PdfSearchHit& hit : hits) {
        if (!ofPage.isEmpty() && ofPage.first().page != hit.page)
            m_hits.addMeasured(ofPage.first().page, std::exchange(ofPage, {}));
        ofPage.append(hit);
    }
    m_hits.addMeasured(ofPage.first().page, ofPage);
    afterHitsAdded(first);
}

void DocumentSearch::onCounted(qint64 ticket, const QList<PageRenderer::PageHits>& counts) {
    if (ticket != m_ticket || counts.isEmpty())
        return;
    const bool first = m_hits.isEmpty();
    for (const PageRenderer::PageHits& count : counts)
        m_hits.addCounted(count.page, count.count);
    afterHitsAdded(first);
    measureHitsInView();
}

void DocumentSearch::afterHitsAdded(bool first) {
    if (first && !m_hits.isEmpty())
        showHit(0);
    Q_EMIT hitsAdded();
}

void DocumentSearch::onMeasured(qint64 ticket, int page, const QList<PdfSearchHit>& hits) {
    if (ticket != m_ticket || !m_hits.setMeasured(page, hits))
        return;
    // The engine's own hits stand; the current hit keeps its place among them.
    if (m_currentHit >= m_hits.total())
        setCurrent(m_hits.total() - 1);
    if (m_scrollToHitOnMeasure && m_hits.pageOf(m_currentHit) == page) {
        m_scrollToHitOnMeasure = false;
        Q_EMIT hitWanted(m_currentHit);
    }
    Q_EMIT hitsAdded();
}

void DocumentSearch::measureHitsInView() {
    if (!m_renderer || m_hits.isEmpty())
        return;
    QList<int> pages;
    const auto want = [&](int page) {
        if (m_hits.countOn(page) > 0 && !m_hits.isMeasured(page) && !m_measureAsked.contains(page)) {
            m_measureAsked.insert(page);
            pages.append(page);
        }
    };
    want(m_hits.pageOf(m_currentHit));
    for (int page : std::as_const(m_visible))
        want(page);
    if (!m_visible.isEmpty()) {
        want(m_visible.last() + 1);
        want(m_visible.first() - 1);
    }
    if (!pages.isEmpty())
        m_renderer->measure(m_ticket, pages);
}

void DocumentSearch::setCurrent(int index) {
    updateProperty(this, m_currentHit, index, &DocumentSearch::currentHitChanged);
}

void DocumentSearch::showHit(int index) {
    if (index < 0 || index >= m_hits.total())
        return;
    setCurrent(index);
    const int page = m_hits.pageOf(index);
    if (!m_hits.isMeasured(page)) {
        // Its page comes on screen now, the hit itself once its rectangles are measured.
        m_scrollToHitOnMeasure = true;
        if (!m_visible.contains(page))
            Q_EMIT pageWanted(page);
        measureHitsInView();
        return;
    }
    m_scrollToHitOnMeasure = false;
    Q_EMIT hitWanted(index);
}

void DocumentSearch::step(int by) {
    const int count = m_hits.total();
    if (count == 0)
        return;
    showHit(((m_currentHit + by) % count + count) % count);
}
