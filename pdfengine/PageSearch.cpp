#include "pdfengine/PageSearch.h"

#include <QElapsedTimer>
#include <algorithm>

bool PageSearch::goesBefore(bool ahead, qint64 ticket) const {
    const bool firstHitPending = !(m_hitReported && m_ticket == ticket);
    return m_turnNs > 0 || (firstHitPending && m_passingOver && ahead);
}

void PageSearch::rendered(qint64 nanoseconds) {
    m_turnNs = std::max<qint64>(nanoseconds, 1);
}

PageSearch::Step PageSearch::step(const Job& job) {
    QElapsedTimer took;
    took.start();
    if (job.ticket != m_ticket) {
        m_ticket = job.ticket;
        m_searched = 0;
        m_hitReported = false;
    }
    Step step;
    const int pageCount = m_document ? m_document->pageCount() : 0;
    const auto pageAt = [&] {
        return (std::clamp(job.startPage, 0, pageCount - 1) + m_searched) % pageCount;
    };
    QElapsedTimer slice;
    slice.start();
    bool sliceOver = false;
    while (m_searched < pageCount) {
        // A page whose known text cannot hold the needle is passed over; any other goes to QtPdf.
        if (!m_document->rulesOut(job.needle, pageAt()))
            break;
        ++m_searched;
        if (slice.elapsed() >= 8) {
            sliceOver = true;
            break;
        }
    }
    m_passingOver = sliceOver;
    if (m_searched < pageCount && !sliceOver) {
        const int page = pageAt();
        ++m_searched;
        step.hits = m_document->find(job.needle, page);
        m_hitReported = m_hitReported || !step.hits.isEmpty();
    }
    m_turnNs -= took.nsecsElapsed();
    step.done = m_searched >= pageCount;
    return step;
}
