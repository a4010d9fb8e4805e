#include "HighlightLayerView.h"

#include "pdf/ColorHex.h"

#include <QPainter>

namespace {
constexpr double highlightAlpha = 0.35;
constexpr double lineWidth = 2.0;
constexpr double underlineRise = 1.0;
} // namespace

HighlightLayerView::HighlightLayerView(const PageGeometry& geometry, QWidget* parent)
    : QWidget(parent), m_geometry(geometry) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void HighlightLayerView::setAnnotations(const QList<ReaderAnnotation>& annotations) {
    m_annotations = annotations;
    update();
}

void HighlightLayerView::setZoom(double zoom) {
    m_zoom = zoom;
    update();
}

QList<HighlightLayerView::Shape> HighlightLayerView::shapes() const {
    QList<Shape> shapes;
    const QTransform toWidget = m_geometry.pageToDisplay() * QTransform::fromScale(m_zoom, m_zoom);
    for (const ReaderAnnotation& annotation : m_annotations) {
        const QColor color = colorFromHex(annotation.colorHex);
        for (const Quad& quad : annotation.quads) {
            Shape shape;
            if (annotation.kind == ReaderAnnotation::Kind::Highlight) {
                shape.kind = Shape::Kind::Fill;
                shape.rect = toWidget.mapRect(quad.rect());
                shape.color = color;
                shape.color.setAlphaF(highlightAlpha);
            } else {
                // Underlines sit 1 point above the bottom of the line box, strikeouts at its middle,
                // measured in page space so that turned pages keep them under their text.
                double y = annotation.kind == ReaderAnnotation::Kind::Underline ? quad.y + underlineRise
                                                                                : quad.y + quad.height / 2;
                shape.kind = Shape::Kind::Line;
                shape.line = toWidget.map(QLineF(quad.x, y, quad.x + quad.width, y));
                shape.color = color;
                shape.width = lineWidth * m_zoom;
            }
            shapes.append(shape);
        }
    }
    return shapes;
}

void HighlightLayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Shape& shape : shapes()) {
        if (shape.kind == Shape::Kind::Fill) {
            painter.fillRect(shape.rect, shape.color);
        } else {
            painter.setPen(QPen(shape.color, shape.width, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(shape.line);
        }
    }
}
