#pragma once

#include "PdfDocument.h"

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QWaitCondition>
#include <memory>
#include <thread>

// Renders pages and searches text on a worker thread of its own, from a second PdfDocument opened on
// the same bytes, so that the GUI thread never waits for a page. Results arrive as signals on the
// thread that made the renderer. The worker always works from the newest wish list, most wanted
// first; a render in progress is finished, not interrupted.
class PageRenderer : public QObject {
    Q_OBJECT

public:
    struct Request {
        int page = 0;
        QSize pixelSize;
        bool operator==(const Request&) const = default;
    };

    explicit PageRenderer(QByteArray bytes, QObject* parent = nullptr);
    ~PageRenderer() override; // stops and joins the worker

    // Replaces the pages wanted, most wanted first.
    void setWanted(QList<Request> requests);
    // Searches every page, page by page between renders; a new search replaces the running one.
    void find(const QString& needle, qint64 ticket);

Q_SIGNALS:
    void rendered(int page, QSize pixelSize, QImage image);
    void found(qint64 ticket, QList<PdfSearchHit> hits);

private:
    void run(QByteArray bytes);

    QMutex m_mutex;
    QWaitCondition m_wake;
    QList<Request> m_wanted;
    QString m_needle;
    qint64 m_ticket = 0;
    bool m_searching = false;
    bool m_stop = false;
    std::thread m_worker;
};
