#pragma once

#include "pdf/InkTool.h"

#include <QList>
#include <QPointF>
#include <QWidget>

// Laid exactly over the PDF view while an ink tool is in use: it takes every drag, shows the stroke
// being drawn as a preview and, when the button is released, reports the stroke's points in its own
// coordinates (which are the PDF view's). A tap, which gives a single point, reports nothing.
class InkCaptureLayer : public QWidget {
    Q_OBJECT

public:
    explicit InkCaptureLayer(InkTool tool, QWidget* parent = nullptr);

    InkTool tool() const { return m_tool; }
    // The stroke in progress; empty while no drag is on.
    const QList<QPointF>& points() const { return m_points; }

    // The preview's look for a tool.
    static QColor previewColor(InkTool tool);
    static double previewWidth(InkTool tool);

Q_SIGNALS:
    // A finished stroke of at least two points.
    void strokeFinished(const QList<QPointF>& points);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    InkTool m_tool;
    QList<QPointF> m_points;
    bool m_dragging = false;
};
