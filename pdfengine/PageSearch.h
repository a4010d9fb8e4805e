#pragma once

#include "pdfengine/PdfDocument.h"

#include <QList>
#include <QString>

// One search's way through a document's pages on the renderer's worker, a step at a time between the
// worker's other jobs. A step passes over pages that the engine's known text rules out, without QtPdf,
// for a few milliseconds at a time; then one page goes through QtPdf and is measured. Each step's hits go out
// at once, so that the first ones show long before the last page is searched. The search and renders take
// turns by time, neither waiting for all of the other: after a render the search runs for as long as that
// render took (at least one step), and until its first hit renders of pages ahead of the screen wait while it
// passes over pages.
class PageSearch {
public:
    // What is searched: a new ticket starts afresh from startPage (wrapping round to it).
    struct Job {
        QString needle;
        qint64 ticket = 0;
        int startPage = 0;
    };
    struct Step {
        QList<PdfSearchHit> hits; // of the page measured, if it has any
        bool done = false;        // the last page is searched
    };

    explicit PageSearch(PdfDocument* document) : m_document(document) {}

    // Whether the search's next step goes before a render waiting to begin (`ahead`: a page not on
    // screen) while the search of `ticket` runs.
    bool goesBefore(bool ahead, qint64 ticket) const;
    // A render took this long: the search's turn.
    void rendered(qint64 nanoseconds);
    Step step(const Job& job);

private:
    PdfDocument* m_document;
    qint64 m_ticket = -1;
    int m_searched = 0;         // pages of the running search done so far
    bool m_hitReported = false; // whether the running search has sent a hit with its rectangles
    qint64 m_turnNs = 0;
    // Whether the last step passed over pages without QtPdf until its time was up.
    bool m_passingOver = false;
};
