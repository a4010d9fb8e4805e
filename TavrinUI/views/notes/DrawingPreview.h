#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QSizeF>
#include <optional>

// A drawn comment's drawing on a card or row: as wide as offered, as tall as its aspect makes it (at
// most maxHeight when given, then centred), on a transparent ground so the card's fill shows round
// the strokes. Rendered afresh at each paint for the size shown. Clicking it opens the comment.
class DrawingPreview : public QAbstractButton {
    Q_OBJECT

public:
    // Nothing for bytes that hold no drawing worth showing (see SketchPreview::drawnSize).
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
    DrawingPreview(QByteArray inkData, QSizeF drawn, std::optional<int> maxHeight, QWidget* parent);

    QByteArray m_inkData;
    QSizeF m_drawn;
    std::optional<int> m_maxHeight;
};
