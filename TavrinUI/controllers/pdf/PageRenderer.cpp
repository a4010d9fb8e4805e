/*
 * Runs a worker QThread that takes one job per pass from state shared under m_mutex: the newest
 * text question from select, then the first wanted render from setWanted, then one page of the
 * search from find. Results go back to the renderer's own thread through queued invocations and
 * are emitted as signals there. While no job waits, the worker reads page text ahead until
 * readTextAhead reports no more. The destructor sets m_stop and joins the worker, so every queued
 * job must finish first.
 */
#include "PageRenderer.h"

#include <QMetaObject>
#include <QThread>

PageRenderer::PageRenderer(std::shared_ptr<PdfDocument> document, QObject* parent) : QObject(parent) {
    // The lambda holds its own reference to the document, so the document lives at least until the
    // worker ends.
    m_worker = QThread::create([this, document = std::move(document)] {
        run(document);
        // QtPdf's search model was made on this thread: it must end here too.
        if (document)
            document->releaseSearch();
    });
    m_worker->start();
}

PageRenderer::~PageRenderer() {
    {
        QMutexLocker lock(&m_mutex);
        // Set and signalled under the lock, so a worker about to wait or already waiting sees it;
        // the worker reads this member, so it must be joined before deletion.
        m_stop = true;
        m_wake.wakeAll();
    }
    m_worker->wait();
    delete m_worker;
}

void PageRenderer::setWanted(QList<Request> requests) {
    QMutexLocker lock(&m_mutex);
    // Requests the worker has taken but not yet delivered are dropped, so the same page and size
    // is never rendered twice. An unchanged list wakes nobody.
    requests.removeIf([this](const Request& request) { return m_inFlight.contains(request); });
    if (requests == m_wanted)
        return;
    m_wanted = std::move(requests);
    m_wake.wakeAll();
}

void PageRenderer::select(qint64 ticket, TextEnd anchor, TextEnd focus) {
    QMutexLocker lock(&m_mutex);
    // Only the newest question is kept: one not yet taken by the worker is replaced unanswered.
    m_question = TextQuestion{ticket, anchor, focus};
    m_wake.wakeAll();
}

void PageRenderer::find(const QString& needle, qint64 ticket, int startPage) {
    QMutexLocker lock(&m_mutex);
    m_needle = needle;
    m_ticket = ticket;
    m_startPage = startPage;
    // A new ticket makes the worker restart its page count; m_searching stays true until a search
    // with the current ticket has gone through every page.
    m_searching = true;
    m_wake.wakeAll();
}

void PageRenderer::setJobGate(std::function<void()> gate) {
    QMutexLocker lock(&m_mutex);
    // Read under the lock at each job and called on the worker thread, outside the lock, before
    // that job runs.
    m_gate = std::move(gate);
}

void PageRenderer::deliver(const Request& request, const QImage& image) {
    {
        QMutexLocker lock(&m_mutex);
        // Removed before emitting, so a slot on rendered may ask for the same request again and
        // setWanted will keep it.
        m_inFlight.removeOne(request);
    }
    Q_EMIT rendered(request.page, request.pixelSize, image);
}

// Each end uses its stored character index, else the character under its point. An anchor that
// cannot be placed collapses onto the focus, and lines are measured only when both ends are known.
PageRenderer::Selected PageRenderer::answer(PdfDocument* document, const TextQuestion& question) {
    Selected selected;
    selected.ticket = question.ticket;
    if (!document)
        return selected;
    auto caret = [document](const TextEnd& end) -> std::optional<TextPosition> {
        if (end.index)
            return TextPosition{end.page, *end.index};
        if (auto index = document->characterIndexAt(end.page, end.point))
            return TextPosition{end.page, *index};
        return std::nullopt;
    };
    selected.focus = caret(question.focus);
    selected.anchor = question.anchor == question.focus ? selected.focus : caret(question.anchor);
    if (!selected.anchor)
        selected.anchor = selected.focus;
    if (selected.anchor && selected.focus)
        selected.lines = TextSelection{*selected.anchor, *selected.focus}.measure(*document);
    return selected;
}

void PageRenderer::run(const std::shared_ptr<PdfDocument>& document) {
    int searched = 0; // pages of the running search done so far
    bool readingAhead = document != nullptr;
    qint64 searchTicket = -1;
    for (;;) {
        std::optional<TextQuestion> question;
        Request request;
        bool render = false;
        QString needle;
        qint64 ticket = 0;
        int startPage = 0;
        std::function<void()> gate;
        {
            QMutexLocker lock(&m_mutex);
            // With nothing asked, the worker reads the pages' text one page at a time, so that a search
            // later finds most pages already known; it stops when every page is read.
            while (!m_stop && !m_question && m_wanted.isEmpty() && !m_searching) {
                if (readingAhead) {
                    lock.unlock();
                    // Unlocked while reading, so setWanted, select and find are not held up by a
                    // slow page.
                    readingAhead = document->readTextAhead();
                    lock.relock();
                } else {
                    m_wake.wait(&m_mutex);
                }
            }
            if (m_stop)
                return;
            gate = m_gate;
            if (m_question) {
                // Priority: a question first, then renders, and a search only when neither waits.
                question = std::exchange(m_question, std::nullopt);
            } else if (!m_wanted.isEmpty()) {
                request = m_wanted.takeFirst();
                // Marked in flight before the lock is released, so setWanted already leaves this
                // request out.
                m_inFlight.append(request);
                render = true;
            } else {
                needle = m_needle;
                ticket = m_ticket;
                startPage = m_startPage;
            }
        }
        if (gate)
            gate();
        if (question) {
            Selected selected = answer(document.get(), *question);
            QMetaObject::invokeMethod(
                this, [this, selected] { Q_EMIT this->selected(selected); }, Qt::QueuedConnection);
            continue;
        }
        if (render) {
            QImage image = document ? document->render(request.page, request.pixelSize) : QImage();
            image.setDevicePixelRatio(request.pixelRatio);
            QMetaObject::invokeMethod(
                this, [this, request, image] { deliver(request, image); }, Qt::QueuedConnection);
            continue;
        }
        if (ticket != searchTicket) {
            searchTicket = ticket;
            searched = 0;
        }
        // One page at a time, so that a render asked for meanwhile comes next; each page's hits go out
        // at once, so that the first ones show long before the last page is searched.
        const int pageCount = document ? document->pageCount() : 0;
        if (searched < pageCount) {
            // Starts at startPage clamped into range and wraps: with 10 pages and startPage 7 the
            // order is 7, 8, 9, 0, … 6. A document of 0 pages skips this step.
            const int page = (std::clamp(startPage, 0, pageCount - 1) + searched++) % pageCount;
            QList<PdfSearchHit> hits = document->find(needle, page);
            if (!hits.isEmpty())
                QMetaObject::invokeMethod(
                    this, [this, ticket, hits] { Q_EMIT found(ticket, hits); }, Qt::QueuedConnection);
        }
        if (searched >= pageCount) {
            QMutexLocker lock(&m_mutex);
            // A newer find has replaced the ticket: its search stays on, and this one still
            // reports done.
            if (m_ticket == ticket)
                m_searching = false;
            lock.unlock();
            QMetaObject::invokeMethod(
                this, [this, ticket] { Q_EMIT searchDone(ticket); }, Qt::QueuedConnection);
        }
    }
}
