#include "DrawingPreview.h"

#include "comments/SketchPreview.h"
#include "pdf/InkDrawing.h"
#include "pdf/InkLayerView.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

DrawingPreview* DrawingPreview::make(const std::optional<QByteArray>& inkData, std::optional<int> maxHeight,
                                     QWidget* parent) {
    if (!inkData)
        return nullptr;
    const auto drawing = InkDrawing::fromJson(*inkData);
    if (!drawing)
        return nullptr;
    const std::optional<QRectF> covered = SketchPreview::coveredArea(*drawing);
    if (!covered)
        return nullptr;
    return new DrawingPreview(drawing->strokes, *covered, maxHeight, parent);
}

DrawingPreview::DrawingPreview(const QList<InkStroke>& strokes, QRectF covered, std::optional<int> maxHeight,
                               QWidget* parent)
    : QAbstractButton(parent), m_ink(new InkLayerView(this)), m_covered(covered), m_drawn(covered.size()),
      m_maxHeight(maxHeight) {
    m_ink->setStrokes(strokes);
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
    placeDrawing();
}

void DrawingPreview::placeDrawing() {
    // The drawing fitted into drawingRect(), its aspect kept and centred: the layer's zoom is the
    // fit, so that widths scale with it as they did when drawn.
    const QRectF target = drawingRect();
    const double fit = std::min(target.width() / m_covered.width(), target.height() / m_covered.height());
    if (!(fit > 0))
        return;
    const QPointF offset = target.topLeft() + QPointF((target.width() - m_covered.width() * fit) / 2,
                                                      (target.height() - m_covered.height() * fit) / 2);
    m_ink->setGeometry(rect());
    m_ink->setBaseTransform(
        QTransform::fromTranslate(offset.x() / fit - m_covered.left(), offset.y() / fit - m_covered.top()));
    m_ink->setZoom(fit);
}

QRect DrawingPreview::drawingRect() const {
    QSizeF fitted = m_drawn.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // Centred across when a height limit narrows it; from the top otherwise.
    return QRectF(QPointF((width() - fitted.width()) / 2, 0), fitted).toAlignedRect();
}

void DrawingPreview::paintEvent(QPaintEvent*) {
    // The layer paints the drawing; the button itself draws nothing.
}
