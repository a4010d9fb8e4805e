#include "DrawingPreview.h"

#include "comments/SketchPreview.h"

#include <QPainter>
#include <QResizeEvent>
#include <cmath>

DrawingPreview* DrawingPreview::make(const std::optional<QByteArray>& inkData, std::optional<int> maxHeight,
                                     QWidget* parent) {
    if (!inkData)
        return nullptr;
    const std::optional<QSizeF> drawn = SketchPreview::drawnSize(*inkData);
    if (!drawn)
        return nullptr;
    return new DrawingPreview(*inkData, *drawn, maxHeight, parent);
}

DrawingPreview::DrawingPreview(QByteArray inkData, QSizeF drawn, std::optional<int> maxHeight,
                               QWidget* parent)
    : QAbstractButton(parent), m_inkData(std::move(inkData)), m_drawn(drawn), m_maxHeight(maxHeight) {
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int DrawingPreview::heightForWidth(int width) const {
    const int natural = int(std::ceil(width * m_drawn.height() / m_drawn.width()));
    return m_maxHeight ? std::min(natural, *m_maxHeight) : natural;
}

QSize DrawingPreview::sizeHint() const {
    // The height for the width it has once laid out; layouts that ignore height-for-width still fit.
    const int shownWidth = width() > 0 ? width() : 240;
    return {shownWidth, heightForWidth(shownWidth)};
}

void DrawingPreview::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

QRect DrawingPreview::drawingRect() const {
    QSizeF fitted = m_drawn.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // Centred across when a height limit narrows it; from the top otherwise.
    return QRectF(QPointF((width() - fitted.width()) / 2, 0), fitted).toAlignedRect();
}

void DrawingPreview::paintEvent(QPaintEvent*) {
    const QRect target = drawingRect();
    const QImage image = SketchPreview::render(m_inkData, target.size(), devicePixelRatioF());
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(target.topLeft(), image);
}
