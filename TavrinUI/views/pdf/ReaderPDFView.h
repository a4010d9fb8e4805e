#pragma once

#include "core/Clock.h"
#include "pdf/DocumentSearch.h"
#include "pdf/PageImageCache.h"
#include "pdf/PageLayout.h"
#include "pdf/ReaderMenuAction.h"
#include "pdf/SelectionInfo.h"
#include "pdf/SelectionMenuSchedule.h"
#include "pdfengine/PageRenderer.h"
#include "pdfengine/PdfDocument.h"
#include "pdfengine/TextSelection.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <array>
#include <memory>
#include <optional>

class PageAnnotationProviding;
class PageInkOverlayView;

// The page display: continuous vertical pages at a zoom, rendered off the GUI thread (a page not
// rendered yet shows blank paper at once, or a scanned page its quick image until the render comes), one
// overlay per page on screen from the annotation source, text selection by dragging across lines and pages,
// the reader's own selection menu, and search hits.
//
// View space is this widget's own coordinates in pixels, origin top-left; it moves with scrolling.
// Page space is PDF points with the origin at the page's bottom-left (see PageGeometry).
// Links in documents are never followed, and no script, form or action of a document is run.
//
// Nothing here calls into QtPdf: the document is used only for its page geometry, and text questions
// (the caret under the mouse, the selected lines and text, search) go to the renderer's worker, which
// answers between renders. A drag shows the selection as each answer comes (typically within a frame,
// or after the page being rendered); until then the previous selection stays on screen, and the
// newest mouse position is the only one asked about.
class ReaderPDFView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit ReaderPDFView(QWidget* parent = nullptr, std::shared_ptr<Clock> clock = Clock::system());
    ~ReaderPDFView() override;

    // The document shown, or null to show none.
    void setDocument(std::shared_ptr<PdfDocument> document);
    // What reads the text of the documents shown next for their searches, once their first pages are
    // painted (PageRenderer). None: QtPdf searches them alone.
    void setTextSupply(PageTextSupply text) { m_textSupply = std::move(text); }
    PdfDocument* document() const { return m_document; }
    int pageCount() const { return m_document ? m_document->pageCount() : 0; }

    // The source of page overlays; pages on screen get fresh overlays from a new source at once.
    void setAnnotationProvider(PageAnnotationProviding* provider);
    PageInkOverlayView* overlayForPage(int page) const { return m_overlays.value(page); }

    // Without a selection menu the pages are only read: text can be selected but no menu appears.
    void setSelectionMenuEnabled(bool enabled) { m_selectionMenuEnabled = enabled; }
    bool selectionMenuEnabled() const { return m_selectionMenuEnabled; }
    // Link-here mode: the selection menu then starts with "Link here".
    void setLinkHereActive(bool active) { m_linkHereActive = active; }
    bool linkHereActive() const { return m_linkHereActive; }
    // Ink drawing: selection changes close the menu instead of showing it.
    void setDrawingActive(bool active);
    bool drawingActive() const { return m_drawingActive; }

    double zoom() const { return m_layout.zoom(); }
    // Turns auto-scaling off. The point at viewAnchor (default: the centre) stays where it is.
    void setZoom(double zoom, std::optional<QPointF> viewAnchor = std::nullopt);
    // One level of the zoom ladder up (direction > 0) or down, about the centre.
    void stepZoom(int direction);
    // Auto-scaling fits the widest page to the width, also after every resize.
    void setAutoScales(bool on);
    bool autoScales() const { return m_autoScales; }

    // Scrolls so that the page's top, or the page-space rectangle's top-left corner, is at the top.
    void goToPage(int page);
    void goToRect(int page, const QRectF& pageRect);
    // The page the reading position is on (PageLayout::currentPage for the view); -1 with no document.
    int currentPage() const;
    QList<int> visiblePages() const;

    // Conversions between page space and view space.
    QPointF convertFromPage(QPointF pagePoint, int page) const;
    QRectF convertFromPage(const QRectF& pageRect, int page) const;
    QPointF convertToPage(QPointF viewPoint, int page) const;
    // The page under a view point, or the nearest one; -1 with no document.
    int pageAt(QPointF viewPoint) const;

    const std::optional<TextSelection>& selection() const { return m_selection; }
    // Sets the selection at once; its lines and text follow when the worker has measured them.
    void setSelection(std::optional<TextSelection> selection);
    // Whether a selection asked of the worker (by a drag or setSelection) is not answered yet.
    bool selectionPending() const { return m_askedTicket > m_answeredTicket; }
    QString selectedText() const;
    // The selection measured for its owner: one quad per line larger than 1 x 1 point, the exact text
    // and the lines' union in view space; nothing without a selection or without such a line, or
    // while the selection is still being measured.
    std::optional<SelectionInfo> makeSelectionInfo() const;
    // Whether the selection touches a highlight, underline or strike-out that the PDF file itself
    // carries (drawn with the page, no mark of ours).
    bool coversFileTextMarks(const SelectionInfo& selection) const;
    // The selection's bounds on its first page, in view space.
    std::optional<QRectF> selectionRectOnFirstPage() const;
    // Puts the selected text on the clipboard; without a selection the clipboard is left alone.
    void copySelection();

    // The selection menu while it is open.
    QMenu* selectionMenu() const { return m_menu; }
    SelectionMenuSchedule& menuSchedule() { return m_menuSchedule; }

    // Search hits shown on the pages; `current` is drawn stronger. Hits are numbered across pages in
    // the order searched (from the page on screen). The search itself, and what the find bar types into
    // it, is the view's DocumentSearch.
    void find(const QString& needle);
    DocumentSearch& search() { return m_search; }
    int searchHitCount() const { return m_search.hitCount(); }
    // Hit `index` with its page and rectangles.
    PdfSearchHit searchHit(int index) const { return m_search.hit(index); }
    int currentHit() const { return m_search.currentHit(); }
    void showHit(int index) { m_search.showHit(index); }

    // The worker that renders and answers text questions, while a document is shown (for tests).
    PageRenderer* renderer() const { return m_renderer.get(); }
    // The rendered image of a page, if any (for tests and the benchmark).
    const QImage* renderedPage(int page) const { return m_cache.peek(page); }
    // Whether the page's image at the current zoom is in the cache.
    bool isRendered(int page) const;
    // Whether what the view shows of the page comes from a render at the current zoom: the whole page's,
    // or the part on screen, rendered alone first while the whole page is on its way.
    bool isShown(int page) const;
    // The size of the page's image at the current zoom, in device pixels.
    QSize pixelSizeFor(int page) const;
    // The pixels of the page's image at the current zoom that are on screen; empty for a page off screen.
    QRect shownPart(int page) const;
    // Whether the pages on screen have been shown since the document was set: only from then on are
    // pages around them rendered and quick images drawn ahead, and every page's text read.
    bool firstPagesShown() const { return m_firstPagesShown; }

Q_SIGNALS:
    void menuAction(ReaderMenuAction action, const SelectionInfo& info);
    void selectionChanged();
    // Pages moved on screen: scrolling, zoom, resize or a new document.
    void viewChanged();
    // An image of the page arrived: the whole page, or the part on screen rendered first.
    void pageRendered(int page);
    // Hits of the running search arrive page by page (searchHitsAdded); searchFinished follows the last.
    void searchHitsAdded();
    void searchFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointF contentOffset() const;
    QRectF pageRectInView(int page) const;
    void relayout(std::optional<double> zoom = std::nullopt,
                  std::optional<QPointF> viewAnchor = std::nullopt);
    bool providerAlive() const;
    void scrollToHit(int index);
    void updateScrollBars();
    void afterViewMoved();
    void updateOverlays(bool rebuild = false);
    void removeOverlay(int page);
    void requestRenders();
    void onRendered(int page, QSize pixelSize, const QImage& image);
    void onQuickRendered(int page, const QImage& image);
    void onPartRendered(int page, QSize pixelSize, QRect part, const QImage& image);
    // Once the pages on screen have been painted (or failed to render), the renderer may work ahead:
    // the pages around them and the text of every page.
    void onFirstPagesShown();
    std::optional<PageRenderer::TextEnd> textEndAt(QPointF viewPoint) const;
    void ask(const PageRenderer::TextEnd& anchor, const PageRenderer::TextEnd& focus);
    void onSelected(const PageRenderer::Selected& answer);
    void onSelectionChanged();
    void presentSelectionMenu(std::optional<QPoint> globalPosition = std::nullopt);
    void closeSelectionMenu();
    void choose(std::optional<ReaderMenuAction> action);
    // The search hits the pages in view show: of each page in view with hits, its number, the number of
    // its first hit and how many it has.
    QList<std::array<int, 3>> hitsInView() const;

    PdfDocument* m_document = nullptr; // owned through the renderer, which lets go of it off this thread
    std::unique_ptr<PageRenderer> m_renderer;
    PageTextSupply m_textSupply;
    PageImageCache m_cache;
    QSet<int> m_quickPages; // pages whose image in the cache is a quick one
    // The part on screen of a page the view opened on, rendered alone, until the whole page comes.
    struct RenderedPart {
        QSize pixelSize; // of the whole page's image it is part of
        QRect part;      // where in that image
        QImage image;
    };
    QHash<int, RenderedPart> m_parts;
    const RenderedPart* partShown(int page) const;
    PageLayout m_layout;
    bool m_autoScales = true;
    bool m_scrollingUp = false;     // which way the view moved last, to render ahead that way
    bool m_firstPagesShown = false; // since the document was set; until then nothing is done ahead
    double m_scrollSpeed = 0;       // pixels per millisecond lately, to draw quick images far enough ahead
    QElapsedTimer m_lastScroll;

    PageAnnotationProviding* m_provider = nullptr;
    QPointer<QObject> m_providerGuard;
    bool m_providerIsObject = false;
    QHash<int, PageInkOverlayView*> m_overlays;

    bool m_linkHereActive = false;
    bool m_selectionMenuEnabled = true;
    bool m_drawingActive = false;
    std::optional<TextSelection> m_selection;
    SelectedLines m_selectedLines; // of m_selection, as the worker measured it
    qint64 m_askedTicket = 0;      // the newest text question
    qint64 m_answeredTicket = 0;   // the newest one answered and shown, or dropped with its selection
    bool m_dragging = false;
    std::optional<PageRenderer::TextEnd> m_dragAnchor;
    SelectionMenuSchedule m_menuSchedule;
    QPointer<QMenu> m_menu;

    DocumentSearch m_search;
    // hitsInView as last painted: a long search adds hits page after page, mostly to pages out of view,
    // which need no paint.
    QList<std::array<int, 3>> m_hitsPainted;
};
