#include "pdfengine/PageRenderer.h"

#include "pdfengine/AddressSanitizer.h"
#include "pdfengine/PdfEngineThreads.h"
#include "pdfengine/text/PageTextReading.h"
#include "pdfengine/text/TextHelperPause.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#ifdef __GLIBC__
#include <malloc.h>
#endif

struct PageRenderer::Queue {
    QMutex mutex;
    QWaitCondition wake;
    PageRenderer* owner = nullptr; // cleared, under the mutex, when the renderer ends
    QList<Request> wanted;
    QList<Request> inFlight; // taken by the worker, not yet delivered to the owner
    std::optional<TextQuestion> question;
    QString needle;
    qint64 ticket = 0;
    int startPage = 0;
    bool searching = false;
    bool stop = false;
    std::function<void()> gate;
    QList<Request> quickWanted;
    QSet<int> quickInFlight;
    QSet<int> noQuickImage; // pages that are no single JPEG
    int quickDrawers = 0;   // pool jobs drawing quick images
    // The program's text helpers, stopped while a page renders (set before the worker starts).
    std::shared_ptr<TextHelperPause> textPause;

    // Runs `call` on the owner's thread, unless the owner has ended: an event posted to it before it
    // ends is dropped with it.
    template <typename Call> void post(Call call) {
        QMutexLocker lock(&mutex);
        if (owner)
            QMetaObject::invokeMethod(
                owner, [owner = owner, call = std::move(call)] { call(owner); }, Qt::QueuedConnection);
    }
};

namespace {

PageRenderer::Selected answer(PdfDocument* document, const PageRenderer::TextQuestion& question) {
    PageRenderer::Selected selected;
    selected.ticket = question.ticket;
    if (!document)
        return selected;
    auto caret = [document](const PageRenderer::TextEnd& end) -> std::optional<TextPosition> {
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

// Gives freed memory back to the system. The allocator keeps what is freed in each thread's own arena,
// up to tens of megabytes each once large images have come and gone; the images decoded here come from
// whichever pool threads ran the jobs, so over a scroll through a scan that adds up.
void releaseFreedMemory() {
#ifdef __GLIBC__
    // AddressSanitizer's allocator stands in for glibc's, whose trim would then walk arenas that were
    // never set up and crash.
    if constexpr (!underAddressSanitizer)
        malloc_trim(0);
#endif
}

} // namespace

void PageRenderer::run(Queue& queue, PdfDocument* document) {
    PageSearch search(document);
    QElapsedTimer jobClock;
    for (;;) {
        std::optional<TextQuestion> question;
        Request request;
        bool render = false;
        PageSearch::Job job;
        std::function<void()> gate;
        {
            QMutexLocker lock(&queue.mutex);
            while (!queue.stop && !queue.question && queue.wanted.isEmpty() && !queue.searching)
                queue.wake.wait(&queue.mutex);
            if (queue.stop)
                return;
            gate = queue.gate;
            if (queue.question) {
                question = std::exchange(queue.question, std::nullopt);
            } else if (!queue.wanted.isEmpty() &&
                       !(queue.searching && search.goesBefore(queue.wanted.first().ahead, queue.ticket))) {
                request = queue.wanted.takeFirst();
                queue.inFlight.append(request);
                render = true;
            } else {
                job = {queue.needle, queue.ticket, queue.startPage};
            }
        }
        if (gate)
            gate();
        if (question) {
            Selected selected = answer(document, *question);
            queue.post([selected](PageRenderer* owner) { Q_EMIT owner->selected(selected); });
            continue;
        }
        if (render) {
            jobClock.start();
            QImage image;
            if (document) {
                // The page on screen has the machine's cores before the text helpers.
                std::optional<TextHelperPause::Held> held;
                if (queue.textPause)
                    held.emplace(*queue.textPause);
                image = document->render(request.page, request.pixelSize, request.part);
            }
            search.rendered(jobClock.nsecsElapsed());
            image.setDevicePixelRatio(request.pixelRatio);
            queue.post([request, image](PageRenderer* owner) { owner->deliver(request, image); });
            continue;
        }
        const PageSearch::Step step = search.step(job);
        const qint64 ticket = job.ticket;
        if (!step.hits.isEmpty())
            queue.post(
                [ticket, hits = step.hits](PageRenderer* owner) { Q_EMIT owner->found(ticket, hits); });
        if (step.done) {
            {
                QMutexLocker lock(&queue.mutex);
                if (queue.ticket == ticket)
                    queue.searching = false;
            }
            queue.post([ticket](PageRenderer* owner) { Q_EMIT owner->searchDone(ticket); });
        }
    }
}

PageRenderer::PageRenderer(std::shared_ptr<PdfDocument> document, PageTextSupply text, QObject* parent)
    : QObject(parent), m_queue(std::make_shared<Queue>()), m_document(std::move(document)),
      m_text(std::move(text)) {
    m_queue->owner = this;
    if (m_text.helpers)
        m_queue->textPause = m_text.helpers->pauseControl();
    m_worker = QThread::create([queue = m_queue, document = m_document]() mutable {
        run(*queue, document.get());
        // QtPdf's search model was made on this thread: it must end here too.
        if (document)
            document->releaseSearch();
        document.reset();
    });
    m_worker->start();
}

PageRenderer::~PageRenderer() {
    // Its helpers are killed now, and nothing more reaches the document from it.
    delete std::exchange(m_textReading, nullptr);
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->stop = true;
        m_queue->owner = nullptr;
        m_queue->wake.wakeAll();
    }
    // The worker finishes its job in progress on its own; a pool thread waits for it and lets go of the
    // thread and of this renderer's share of the document there, never here.
    PdfEngineThreads::pool().start([worker = m_worker, document = std::move(m_document)]() mutable {
        worker->wait();
        delete worker;
        document.reset();
    });
}

void PageRenderer::startReadingAhead() {
    if (m_textWanted || !m_document)
        return;
    m_textWanted = true;
    if (m_text.helpers) {
        m_textReading = new PageTextReading(m_text.helpers, m_text.cache, m_document, this);
        m_textReading->start();
    }
}

void PageRenderer::setWanted(QList<Request> requests) {
    QMutexLocker lock(&m_queue->mutex);
    requests.removeIf([this](const Request& request) { return m_queue->inFlight.contains(request); });
    if (requests == m_queue->wanted)
        return;
    m_queue->wanted = std::move(requests);
    m_queue->wake.wakeAll();
}

QList<PageRenderer::Request> PageRenderer::wanted() const {
    QMutexLocker lock(&m_queue->mutex);
    return m_queue->wanted;
}

void PageRenderer::setQuickWanted(QList<Request> requests) {
    if (!m_document)
        return;
    {
        QMutexLocker lock(&m_queue->mutex);
        requests.removeIf([this](const Request& request) {
            return m_queue->quickInFlight.contains(request.page) ||
                   m_queue->noQuickImage.contains(request.page);
        });
        m_queue->quickWanted = std::move(requests);
    }
    startQuickDrawers();
}

void PageRenderer::startQuickDrawers() {
    // Two at a time: a page's image decodes in a few tens of milliseconds, and the pool serves others.
    constexpr int maxDrawers = 2;
    QMutexLocker lock(&m_queue->mutex);
    while (m_queue->quickDrawers < std::min<qsizetype>(maxDrawers, m_queue->quickWanted.size())) {
        ++m_queue->quickDrawers;
        PdfEngineThreads::pool().start(
            [queue = m_queue, document = m_document] { drawQuickly(queue, document); });
    }
}

void PageRenderer::drawQuickly(const std::shared_ptr<Queue>& queue,
                               const std::shared_ptr<PdfDocument>& document) {
    // Only after images were decoded: the trim stalls every thread of the process a moment (each core
    // drops its view of the pages given back), which a text page's first render need not pay.
    bool decoded = false;
    for (;;) {
        Request request;
        {
            QMutexLocker lock(&queue->mutex);
            if (queue->stop || queue->quickWanted.isEmpty()) {
                --queue->quickDrawers;
                lock.unlock();
                if (decoded)
                    releaseFreedMemory();
                return;
            }
            request = queue->quickWanted.takeFirst();
            queue->quickInFlight.insert(request.page);
        }
        QImage image = document->quickImage(request.page, request.pixelSize);
        image.setDevicePixelRatio(request.pixelRatio);
        decoded = decoded || !image.isNull();
        {
            QMutexLocker lock(&queue->mutex);
            queue->quickInFlight.remove(request.page);
            if (image.isNull())
                queue->noQuickImage.insert(request.page);
        }
        queue->post([request, image](PageRenderer* owner) {
            Q_EMIT owner->quickRendered(request.page, request.pixelSize, image);
        });
    }
}

void PageRenderer::select(qint64 ticket, TextEnd anchor, TextEnd focus) {
    QMutexLocker lock(&m_queue->mutex);
    m_queue->question = TextQuestion{ticket, anchor, focus};
    m_queue->wake.wakeAll();
}

void PageRenderer::find(const QString& needle, qint64 ticket, int startPage) {
    QMutexLocker lock(&m_queue->mutex);
    m_queue->needle = needle;
    m_queue->ticket = ticket;
    m_queue->startPage = startPage;
    m_queue->searching = true;
    m_queue->wake.wakeAll();
}

void PageRenderer::setJobGate(std::function<void()> gate) {
    QMutexLocker lock(&m_queue->mutex);
    m_queue->gate = std::move(gate);
}

void PageRenderer::deliver(const Request& request, const QImage& image) {
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->inFlight.removeOne(request);
    }
    if (request.part.isNull())
        Q_EMIT rendered(request.page, request.pixelSize, image);
    else
        Q_EMIT partRendered(request.page, request.pixelSize, request.part, image);
}
