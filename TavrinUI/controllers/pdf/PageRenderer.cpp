#include "PageRenderer.h"

#include <QMetaObject>
#include <QPointer>

PageRenderer::PageRenderer(QByteArray bytes, QObject* parent) : QObject(parent) {
    m_worker = std::thread([this, bytes = std::move(bytes)] { run(bytes); });
}

PageRenderer::~PageRenderer() {
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    m_worker.join();
}

void PageRenderer::setWanted(QList<Request> requests) {
    QMutexLocker lock(&m_mutex);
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

void PageRenderer::run(QByteArray bytes) {
    std::unique_ptr<PdfDocument> document = PdfDocument::open(bytes, nullptr, PdfDocument::Geometry::Skip);
    QList<PdfSearchHit> hits;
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
                render = true;
            } else {
                needle = m_needle;
                ticket = m_ticket;
            }
        }
        if (render) {
            QImage image = document ? document->render(request.page, request.pixelSize) : QImage();
            QMetaObject::invokeMethod(
                this, [this, request, image] { Q_EMIT rendered(request.page, request.pixelSize, image); },
                Qt::QueuedConnection);
            continue;
        }
        if (ticket != searchTicket) {
            searchTicket = ticket;
            searchPage = 0;
            hits.clear();
        }
        int pageCount = document ? document->pageCount() : 0;
        if (searchPage < pageCount)
            hits += document->find(needle, searchPage++);
        if (searchPage >= pageCount) {
            QMutexLocker lock(&m_mutex);
            if (m_ticket == ticket)
                m_searching = false;
            lock.unlock();
            QMetaObject::invokeMethod(
                this, [this, ticket, hits] { Q_EMIT found(ticket, hits); }, Qt::QueuedConnection);
        }
    }
}
