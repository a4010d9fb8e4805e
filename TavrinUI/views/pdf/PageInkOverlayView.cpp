/*
 * Builds one page's overlay from a highlight layer with an ink layer above it, both filling the
 * overlay. setZoom sizes the overlay to the page's display size times the zoom and passes the zoom
 * to both layers.
 */
#include "PageInkOverlayView.h"

PageInkOverlayView::PageInkOverlayView(qint64 pageIndex, const PageGeometry& geometry,
                                       const std::optional<QByteArray>& ink, QWidget* parent)
    : QWidget(parent), m_pageIndex(pageIndex), m_geometry(geometry),
      m_highlightView(new HighlightLayerView(geometry, this)), m_inkView(new InkLayerView(geometry, this)) {
    // Mouse events and the background are left to the page below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_inkView->setDrawing(ink);
    // Keeps the ink above the highlights.
    m_inkView->raise();
    // Starts at the unzoomed page size until the view sets its zoom.
    setZoom(1);
}

void PageInkOverlayView::setAnnotations(const QList<ReaderAnnotation>& annotations) {
    m_annotations = annotations;
    m_highlightView->setAnnotations(annotations);
}

void PageInkOverlayView::setDrawing(const std::optional<QByteArray>& ink) {
    m_inkView->setDrawing(ink);
}

void PageInkOverlayView::setZoom(double zoom) {
    m_highlightView->setZoom(zoom);
    m_inkView->setZoom(zoom);
    // A display size of 600×800 at zoom 1.5 gives 900×1200.
    resize((m_geometry.displaySize() * zoom).toSize());
    // A hidden widget gets its resize event only when shown: lay the layers out now.
    m_highlightView->setGeometry(rect());
    m_inkView->setGeometry(rect());
}

void PageInkOverlayView::resizeEvent(QResizeEvent*) {
    m_highlightView->setGeometry(rect());
    m_inkView->setGeometry(rect());
}
