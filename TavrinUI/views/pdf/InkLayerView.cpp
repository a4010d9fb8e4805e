#include "InkLayerView.h"

#include "pdf/InkDrawing.h"
#include "pdf/InkPainter.h"

#include <QPaintEvent>
#include <QPainter>

InkLayerView::InkLayerView(const PageGeometry& geometry, QWidget* parent)
    : QWidget(parent), m_geometry(geometry) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void InkLayerView::setStrokes(const QList<InkStroke>& strokes) {
    m_strokes = strokes;
    update();
}

void InkLayerView::setDrawing(const std::optional<QByteArray>& ink) {
    std::optional<InkDrawing> drawing = ink ? InkDrawing::fromJson(*ink) : std::nullopt;
    setStrokes(drawing ? drawing->strokes : QList<InkStroke>{});
}

void InkLayerView::setZoom(double zoom) {
    m_zoom = zoom;
    update();
}

void InkLayerView::paintEvent(QPaintEvent* event) {
    if (m_strokes.isEmpty())
        return;
    QPainter painter(this);
    // Set as the painter's own clip, so that lines outside what is exposed (a strip while scrolling)
    // are passed over before they cost anything.
    painter.setClipRect(event->rect());
    const QTransform toWidget = m_geometry.pageToDisplay() * QTransform::fromScale(m_zoom, m_zoom);
    InkPainter::paint(painter, m_strokes, toWidget, m_zoom);
}
