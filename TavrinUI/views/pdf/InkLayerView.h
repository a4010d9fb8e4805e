#pragma once

#include "pdf/InkPainter.h"
#include "pdf/InkStroke.h"
#include "pdf/PageGeometry.h"

#include <QByteArray>
#include <QList>
#include <QWidget>
#include <optional>

// The upper layer of a page overlay: the page's freehand strokes, pens opaque and highlighters
// translucent and multiplied with what lies below. It never takes the mouse.
class InkLayerView : public QWidget {
    Q_OBJECT

public:
    static constexpr double highlighterAlpha = InkPainter::highlighterAlpha;

    InkLayerView(const PageGeometry& geometry, QWidget* parent = nullptr);

    const QList<InkStroke>& strokes() const { return m_strokes; }
    void setStrokes(const QList<InkStroke>& strokes);
    // Page ink JSON; absent or unreadable bytes draw nothing.
    void setDrawing(const std::optional<QByteArray>& ink);
    void setZoom(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PageGeometry m_geometry;
    double m_zoom = 1;
    QList<InkStroke> m_strokes;
};
