#pragma once

#include "PdfDocument.h"

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QWaitCondition>
#include <memory>

class QThread;

// Renders pages and searches text on a worker thread of its own, from the view's own document, so
// that the GUI thread never waits for a page. Results arrive as signals on the
// thread that made the renderer. The worker always works from the newest wish list, most wanted
// first; a render in progress is finished, not interrupted, and never queued a second time.
class PageRenderer : public QObject {
    Q_OBJECT

public:
    struct Request {
        int page = 0;
        QSize pixelSize;
        bool operator==(const Request&) const = default;
    };

    explicit PageRenderer(std::shared_ptr<PdfDocument> document, QObject* parent = nullptr);
    ~PageRenderer() override; // stops and joins the worker

    // Replaces the pages wanted, most wanted first. A page being rendered, or rendered and on its way
    // to this thread, is left out: its image is coming.
    void setWanted(QList<Request> requests);
    // Searches every page, page by page between renders; a new search replaces the running one.
    void find(const QString& needle, qint64 ticket);

Q_SIGNALS:
    void rendered(int page, QSize pixelSize, QImage image);
    // The hits of one or more pages, in page order; searchDone follows the last page.
    void found(qint64 ticket, QList<PdfSearchHit> hits);
    void searchDone(qint64 ticket);

private:
    void run(const std::shared_ptr<PdfDocument>& document);
    void deliver(const Request& request, const QImage& image);

    QMutex m_mutex;
    QWaitCondition m_wake;
    QList<Request> m_wanted;
    QList<Request> m_inFlight; // taken by the worker, not yet delivered here
    QString m_needle;
    qint64 m_ticket = 0;
    bool m_searching = false;
    bool m_stop = false;
    // A QThread rather than a plain thread: QtPdf's search model starts timers where it lives.
    QThread* m_worker = nullptr;
};
