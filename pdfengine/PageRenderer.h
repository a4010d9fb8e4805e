#pragma once

#include "pdfengine/PageSearch.h"
#include "pdfengine/PdfDocument.h"
#include "pdfengine/TextSelection.h"
#include "pdfengine/text/PageTextSupply.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

class PageTextReading;
class QThread;

// The one owner of a document's QtPdf work: renders pages, answers text questions and searches on a
// worker thread of its own, from the view's document (opened once; the view reads only its page
// geometry), so that the GUI thread never calls into QtPdf nor waits for its process-wide lock. Results
// arrive as signals on the thread that made the renderer. The worker takes a text question first
// (someone is dragging), then the newest wish list of renders, most wanted first, then the search; it
// never reads pages' text ahead (the engine's text for searches is read elsewhere and handed to the
// document, PdfDocument::setPageText: with text helpers given, the renderer starts them itself once
// startReadingAhead is called, and every render holds them paused); a render in progress is
// finished, not interrupted, and never queued a second time. Nothing here ever waits for the worker:
// the renderer's end only tells the worker to stop, and the worker, the thread and the document end on
// a background thread (the document's end takes QtPdf's process-wide lock, which another document's
// render may hold for seconds). A scanned page can also be drawn quickly from its image's data on pool
// threads, beside the worker and without QtPdf, to show until its render comes.
class PageRenderer : public QObject {
    Q_OBJECT

public:
    struct Request {
        int page = 0;
        QSize pixelSize;
        double pixelRatio = 1; // given to the image, so that the GUI thread need not copy it to mark it
        // A page not on screen, rendered ahead of a scroll: it waits while a search that has not found
        // its first hit passes over pages without QtPdf. Not part of what makes two requests the same.
        bool ahead = false;
        // Pixels of the page's image at pixelSize to render alone (partRendered), or none: the whole page.
        QRect part;
        bool operator==(const Request& other) const {
            return page == other.page && pixelSize == other.pixelSize && pixelRatio == other.pixelRatio &&
                   part == other.part;
        }
    };

    // One end of a text selection: a known caret position, or a page-space point to find the caret at.
    struct TextEnd {
        int page = 0;
        std::optional<int> index;
        QPointF point;
        bool operator==(const TextEnd&) const = default;
    };
    // The answer to select(): the carets found (none on a page without text) and what lies between.
    // When the anchor's point has no text, the focus stands in for it, so that a drag begun beside the
    // text starts where it first meets some.
    struct Selected {
        qint64 ticket = 0;
        std::optional<TextPosition> anchor;
        std::optional<TextPosition> focus;
        SelectedLines lines;
    };

    // With text helpers in `text`, the document's text is read by them once startReadingAhead is
    // called, and each render pauses them.
    explicit PageRenderer(std::shared_ptr<PdfDocument> document, PageTextSupply text = {},
                          QObject* parent = nullptr);
    ~PageRenderer() override; // tells the worker to stop, without waiting for it; ends the text's reading

    PdfDocument* document() const { return m_document.get(); }

    // Says that the document's text may now be read for searches to come (the first pages on screen are
    // painted, so the reading need not share the machine with them): with text helpers, starts reading
    // each page's text (kept, or read by them) into the document, once.
    void startReadingAhead();
    // The reading of the document's text, once started (for tests and benchmarks).
    PageTextReading* textReading() const { return m_textReading; }

    // Replaces the pages wanted, most wanted first. A page being rendered, or rendered and on its way
    // to this thread, is left out: its image is coming.
    void setWanted(QList<Request> requests);
    // The renders wanted and not yet begun (for tests).
    QList<Request> wanted() const;
    // Replaces the pages wanted drawn quickly (PdfDocument::quickImage), most wanted first. A page
    // found to have no quick image is not tried again; one being drawn is left out.
    void setQuickWanted(QList<Request> requests);
    // Finds both ends and measures the selection between them. Only the newest question waits: one
    // asked while another waits replaces it (a drag asks on every mouse move).
    void select(qint64 ticket, TextEnd anchor, TextEnd focus);
    // Searches every page once, from startPage to the last and on from the first, page by page between
    // renders; a new search replaces the running one. Pages the document's known text rules out are
    // passed over; every other page is searched by QtPdf, each hit with its rectangles.
    void find(const QString& needle, qint64 ticket, int startPage = 0);
    // Runs on the worker before each job it takes (a question, a render or a page of search): tests
    // hold the worker with it to show that nothing here waits for the worker.
    void setJobGate(std::function<void()> gate);

Q_SIGNALS:
    void rendered(int page, QSize pixelSize, QImage image);
    // A part of a page asked for alone (Request::part), in an image of the part's size.
    void partRendered(int page, QSize pixelSize, QRect part, QImage image);
    // A quick image of a page wanted at pixelSize, smaller than that; a null image, once, for a page
    // that has none.
    void quickRendered(int page, QSize pixelSize, QImage image);
    void selected(const PageRenderer::Selected& answer);
    // The hits of a page, each with its rectangles, in the order searched (pages without hits left
    // out); searchDone follows the last page.
    void found(qint64 ticket, QList<PdfSearchHit> hits);
    void searchDone(qint64 ticket);

public:
    struct TextQuestion {
        qint64 ticket = 0;
        TextEnd anchor;
        TextEnd focus;
    };
    struct Queue; // what the renderer and its worker share; outlives the renderer until the worker ends

private:
    static void run(Queue& queue, PdfDocument* document);
    static void drawQuickly(const std::shared_ptr<Queue>& queue,
                            const std::shared_ptr<PdfDocument>& document);
    void startQuickDrawers();
    void deliver(const Request& request, const QImage& image);

    std::shared_ptr<Queue> m_queue;
    std::shared_ptr<PdfDocument> m_document;
    // A QThread rather than a plain thread: QtPdf's search model starts timers where it lives.
    QThread* m_worker = nullptr;
    bool m_textWanted = false;
    PageTextSupply m_text;
    PageTextReading* m_textReading = nullptr; // a child: ends with the renderer, its helpers killed
};
