#pragma once

#include "pdf/InkStroke.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <optional>

class InkLayerView;

// A drawn comment's drawing on a card or row: as wide as offered, as tall as its aspect makes it (at
// most maxHeight when given, then centred), on a transparent ground so the card's fill shows round
// the strokes. The drawing is decoded once and shown by an ink layer, which paints a drawing too
// costly for a frame into an image on a pool thread. Clicking it opens the comment.
class DrawingPreview : public QAbstractButton {
    Q_OBJECT

public:
    // Nothing for bytes that hold no drawing worth showing (see SketchPreview::coveredArea).
    static DrawingPreview* make(const std::optional<QByteArray>& inkData, std::optional<int> maxHeight,
                                QWidget* parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Where the drawing is painted inside the widget.
    QRect drawingRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DrawingPreview(const QList<InkStroke>& strokes, QRectF covered, std::optional<int> maxHeight,
                   QWidget* parent);
    void placeDrawing();

    InkLayerView* m_ink;
    QRectF m_covered; // what the strokes cover, in the drawing's points
    QSizeF m_drawn;
    std::optional<int> m_maxHeight;
};
