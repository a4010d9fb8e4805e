#include "InkLayerView.h"

#include "pdf/InkDrawing.h"
#include "pdf/InkPainter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QtConcurrent>

InkLayerView::InkLayerView(const PageGeometry& geometry, QWidget* parent) : InkLayerView(parent) {
    m_base = geometry.pageToDisplay();
    m_displaySize = geometry.displaySize();
}

InkLayerView::InkLayerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&m_painting, &QFutureWatcher<InkImage>::finished, this, &InkLayerView::imageDone);
}

void InkLayerView::setStrokes(const QList<InkStroke>& strokes) {
    m_strokes = strokes;
    changed();
}

void InkLayerView::setDrawing(const std::optional<QByteArray>& ink) {
    std::optional<InkDrawing> drawing = ink ? InkDrawing::fromJson(*ink) : std::nullopt;
    setStrokes(drawing ? drawing->strokes : QList<InkStroke>{});
}

void InkLayerView::setBaseTransform(const QTransform& toWidget) {
    if (toWidget == m_base)
        return;
    m_base = toWidget;
    changed();
}

void InkLayerView::setZoom(double zoom) {
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    changed();
}

void InkLayerView::setDirectCostBudget(double microseconds) {
    m_directCostBudget = microseconds;
    changed();
}

void InkLayerView::changed() {
    ++m_change;
    m_fromImage.reset();
    if (m_strokes.isEmpty())
        m_image = {};
    update();
}

QTransform InkLayerView::toWidget() const {
    return m_base * QTransform::fromScale(m_zoom, m_zoom);
}

bool InkLayerView::paintsFromImage() {
    if (!m_fromImage) {
        qsizetype points = 0;
        for (const InkStroke& stroke : m_strokes)
            points += stroke.points.size();
        const qreal ratio = devicePixelRatioF();
        const QSizeF area = (m_displaySize ? *m_displaySize * m_zoom : QSizeF(size())) * ratio;
        m_fromImage =
            !m_strokes.isEmpty() &&
            (points > directMaxPoints ||
             InkPainter::estimatedCost(m_strokes, toWidget() * QTransform::fromScale(ratio, ratio),
                                       m_zoom * ratio, QRectF(QPointF(0, 0), area)) > m_directCostBudget);
        if (!*m_fromImage)
            m_image = {};
    }
    return *m_fromImage;
}

QThreadPool& InkLayerView::imagePool() {
    static QThreadPool* const pool = [] {
        static QThreadPool own;
        own.setMaxThreadCount(2);
        return &own;
    }();
    return *pool;
}

void InkLayerView::startImage() {
    // One painting at a time: a change made meanwhile is painted once this one is done.
    if (m_painting.isRunning())
        return;
    m_paintingChange = m_change;
    m_painting.setFuture(QtConcurrent::run(&imagePool(), &InkImage::render, m_strokes, toWidget(), m_zoom,
                                           size(), devicePixelRatioF()));
}

void InkLayerView::imageDone() {
    if (m_paintingChange != m_change) {
        // Overtaken by a change: dropped, and what is asked now is painted.
        if (!m_strokes.isEmpty() && paintsFromImage())
            startImage();
        return;
    }
    m_image = m_painting.result();
    m_imageChange = m_paintingChange;
    update();
    Q_EMIT imageShown();
}

void InkLayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A page's layer changes size with its zoom; one in its own points shows more or less of it.
    if (!m_displaySize)
        changed();
}

void InkLayerView::paintEvent(QPaintEvent* event) {
    if (m_strokes.isEmpty())
        return;
    QPainter painter(this);
    // Set as the painter's own clip, so that lines outside what is exposed (a strip while scrolling)
    // are passed over before they cost anything.
    painter.setClipRect(event->rect());
    if (!paintsFromImage()) {
        InkPainter::paint(painter, m_strokes, toWidget(), m_zoom);
        return;
    }
    if (m_imageChange != m_change || m_image.devicePixelRatio != devicePixelRatioF())
        startImage();
    m_image.paint(painter, m_zoom);
}
