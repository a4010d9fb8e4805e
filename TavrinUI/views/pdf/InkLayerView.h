#pragma once

#include "pdf/InkImage.h"
#include "pdf/InkPainter.h"
#include "pdf/InkStroke.h"
#include "pdfengine/PageGeometry.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QList>
#include <QThreadPool>
#include <QWidget>
#include <optional>

// The upper layer of a page overlay: the page's freehand strokes, pens opaque and highlighters
// translucent and multiplied with what lies below. It never takes the mouse.
// A drawing that paints within a small budget is painted directly at each paint. A costlier one is
// painted once into an InkImage on a pool thread, again when the drawing, the zoom or the screen's
// pixel ratio changes; until the new image is there, the previous one is shown (enlarged or reduced
// to the new zoom), and an image overtaken by a newer change is dropped. The GUI thread never waits.
class InkLayerView : public QWidget {
    Q_OBJECT

public:
    static constexpr double highlighterAlpha = InkPainter::highlighterAlpha;
    // What painting directly may cost, in microseconds as InkPainter estimates it: a part of a frame.
    static constexpr double directCostBudget = 4000;
    // Drawings of more points than this are not estimated on the GUI thread (the estimate passes over
    // every point): they are painted into an image.
    static constexpr qsizetype directMaxPoints = 20000;

    InkLayerView(const PageGeometry& geometry, QWidget* parent = nullptr);
    // A layer whose strokes are in the widget's own points (origin top-left), mapped by
    // setBaseTransform() when given: a drawing surface or a drawing's preview.
    explicit InkLayerView(QWidget* parent);

    // Maps stroke points to the widget's points at zoom 1 (the zoom then scales both).
    void setBaseTransform(const QTransform& toWidget);

    const QList<InkStroke>& strokes() const { return m_strokes; }
    void setStrokes(const QList<InkStroke>& strokes);
    // Page ink JSON; absent or unreadable bytes draw nothing.
    void setDrawing(const std::optional<QByteArray>& ink);
    void setZoom(double zoom);
    // Below directCostBudget, or 0 to paint every drawing into an image.
    void setDirectCostBudget(double microseconds);
    // Whether the drawing is shown from an image painted on a pool thread, not painted directly.
    bool paintsFromImage();
    // The pool images are painted on: one of their own, so that a long painting never holds up the
    // global pool, which Qt's own image operations spread their work over and wait for.
    static QThreadPool& imagePool();

Q_SIGNALS:
    // A newly painted image of the drawing is shown.
    void imageShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTransform toWidget() const;
    void changed();
    void startImage();
    void imageDone();

    QTransform m_base;
    std::optional<QSizeF> m_displaySize; // the area at zoom 1; the widget's own when not given
    double m_zoom = 1;
    QList<InkStroke> m_strokes;
    double m_directCostBudget = directCostBudget;
    std::optional<bool> m_fromImage; // decided once per change
    // Each change of what the image shows; an image painted for an older one is dropped.
    quint64 m_change = 0;
    InkImage m_image;
    quint64 m_imageChange = 0;
    QFutureWatcher<InkImage> m_painting;
    quint64 m_paintingChange = 0;
};
