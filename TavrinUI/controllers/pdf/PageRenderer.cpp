#include "PageRenderer.h"

#include <QMetaObject>
#include <QThread>

PageRenderer::PageRenderer(std::shared_ptr<PdfDocument> document, QObject* parent) : QObject(parent) {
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
        m_stop = true;
        m_wake.wakeAll();
    }
    m_worker->wait();
    delete m_worker;
}

void PageRenderer::setWanted(QList<Request> requests) {
    QMutexLocker lock(&m_mutex);
    requests.removeIf([this](const Request& request) { return m_inFlight.contains(request); });
    if (requests == m_wanted)
        return;
    m_wanted = std::move(requests);
    m_wake.wakeAll();
}

void PageRenderer::find(const QString& needle, qint64 ticket) {
    QMutexLocker lock(&m_mutex);
    m_needle = needle;
    m_ticket = ticket;
    m_searching = true;
    m_wake.wakeAll();
}

void PageRenderer::deliver(const Request& request, const QImage& image) {
    {
        QMutexLocker lock(&m_mutex);
        m_inFlight.removeOne(request);
    }
    Q_EMIT rendered(request.page, request.pixelSize, image);
}

void PageRenderer::run(const std::shared_ptr<PdfDocument>& document) {
    int searchPage = 0;
    qint64 searchTicket = -1;
    for (;;) {
        Request request;
        bool render = false;
        QString needle;
        qint64 ticket = 0;
        {
            QMutexLocker lock(&m_mutex);
            while (!m_stop && m_wanted.isEmpty() && !m_searching)
                m_wake.wait(&m_mutex);
            if (m_stop)
                return;
            if (!m_wanted.isEmpty()) {
                request = m_wanted.takeFirst();
                m_inFlight.append(request);
                render = true;
            } else {
                needle = m_needle;
                ticket = m_ticket;
            }
        }
        if (render) {
            QImage image = document ? document->render(request.page, request.pixelSize) : QImage();
            QMetaObject::invokeMethod(
                this, [this, request, image] { deliver(request, image); }, Qt::QueuedConnection);
            continue;
        }
        if (ticket != searchTicket) {
            searchTicket = ticket;
            searchPage = 0;
        }
        // One page at a time, so that a render asked for meanwhile comes next; each page's hits go out
        // at once, so that the first ones show long before the last page is searched.
        const int pageCount = document ? document->pageCount() : 0;
        if (searchPage < pageCount) {
            QList<PdfSearchHit> hits = document->find(needle, searchPage++);
            if (!hits.isEmpty())
                QMetaObject::invokeMethod(
                    this, [this, ticket, hits] { Q_EMIT found(ticket, hits); }, Qt::QueuedConnection);
        }
        if (searchPage >= pageCount) {
            QMutexLocker lock(&m_mutex);
            if (m_ticket == ticket)
                m_searching = false;
            lock.unlock();
            QMetaObject::invokeMethod(
                this, [this, ticket] { Q_EMIT searchDone(ticket); }, Qt::QueuedConnection);
        }
    }
}
