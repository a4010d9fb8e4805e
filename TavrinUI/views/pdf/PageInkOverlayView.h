#pragma once

#include "HighlightLayerView.h"
#include "InkLayerView.h"
#include "pdf/PageOverlay.h"
#include "pdfengine/PageGeometry.h"

#include <QWidget>

// The overlay the PDF view lays over one page on screen: annotations below, ink above. It covers the
// page exactly, follows the view's zoom and never takes the mouse, so selection reaches the page.
class PageInkOverlayView : public QWidget, public PageOverlay {
    Q_OBJECT

public:
    PageInkOverlayView(qint64 pageIndex, const PageGeometry& geometry,
                       const std::optional<QByteArray>& ink = {}, QWidget* parent = nullptr);

    // PageOverlay
    qint64 pageIndex() const override { return m_pageIndex; }
    void setAnnotations(const QList<ReaderAnnotation>& annotations) override;
    void setDrawing(const std::optional<QByteArray>& ink) override;
    QObject* overlayObject() override { return this; }

    const QList<ReaderAnnotation>& annotations() const { return m_annotations; }
    HighlightLayerView* highlightView() const { return m_highlightView; }
    InkLayerView* inkView() const { return m_inkView; }
    // Resizes the overlay to the page at this zoom.
    void setZoom(double zoom);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    qint64 m_pageIndex;
    PageGeometry m_geometry;
    QList<ReaderAnnotation> m_annotations;
    HighlightLayerView* m_highlightView;
    InkLayerView* m_inkView;
};
