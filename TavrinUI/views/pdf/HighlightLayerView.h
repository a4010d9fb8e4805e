#pragma once

#include "pdf/ReaderAnnotation.h"
#include "pdfengine/PageGeometry.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QWidget>

// The lower layer of a page overlay: highlights as translucent rectangles, underlines and strikeouts
// as 2-point lines. It works in page space and maps through the page's display transform at the
// view's zoom; it never takes the mouse.
class HighlightLayerView : public QWidget {
    Q_OBJECT

public:
    // One thing the layer draws, in its own pixels.
    struct Shape {
        enum class Kind { Fill, Line };
        Kind kind = Kind::Fill;
        QRectF rect; // Fill
        QLineF line; // Line
        QColor color;
        double width = 0; // Line
    };

    HighlightLayerView(const PageGeometry& geometry, QWidget* parent = nullptr);

    const QList<ReaderAnnotation>& annotations() const { return m_annotations; }
    void setAnnotations(const QList<ReaderAnnotation>& annotations);
    void setZoom(double zoom);
    // What a paint draws: one shape per quad of every annotation, in order.
    QList<Shape> shapes() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PageGeometry m_geometry;
    double m_zoom = 1;
    QList<ReaderAnnotation> m_annotations;
};
