/*
 * Turns mouse and tablet input into ink strokes. begin, extend and finish either build a live
 * stroke, shown alone on the upper layer, or erase whole strokes. When the stroke finishes it
 * moves into m_strokes, which the lower layer shows. Every finished stroke or erase pushes the
 * drawing as it was before onto the undo stack, clears redo and emits drawingSaved at once. Undo
 * and redo swap whole stroke lists between the two stacks and post their save. m_points holds the
 * point total of m_strokes, recounted by showStrokes, so the limit checks in begin and extend stay
 * cheap.
 */
#include "SketchCanvas.h"

#include "pdf/InkDrawing.h"
#include "pdf/InkLayerView.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTabletEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

SketchCanvas::SketchCanvas(const std::optional<QByteArray>& initial, qint64 undoSignal, QWidget* parent)
    : QWidget(parent), m_inkLayer(new InkLayerView(this)), m_liveLayer(new InkLayerView(this)),
      m_lastUndoSignal(undoSignal) {
    if (initial)
        if (auto drawing = InkDrawing::fromJson(*initial))
            m_strokes = drawing->strokes;
    // Also sets m_points from the loaded strokes, so the limit checks in begin count the initial
    // drawing.
    showStrokes();
    // Tablet move events then arrive while the pen only hovers; tabletEvent filters these out
    // unless a stroke or erase is under way.
    setAttribute(Qt::WA_TabletTracking);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 160);
}

void SketchCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_inkLayer->setGeometry(rect());
    m_liveLayer->setGeometry(rect());
}

// Recounts from scratch on every call, walking every stroke, so m_points cannot drift from
// m_strokes.
void SketchCanvas::showStrokes() {
    m_points = 0;
    for (const InkStroke& stroke : m_strokes)
        m_points += stroke.points.size();
    m_inkLayer->setStrokes(m_strokes);
}

void SketchCanvas::showLive() {
    // Handed to the layer once per turn of the event loop, not at each point: the layer's copy
    // shares the points, so the next point copies them all.
    if (m_liveQueued)
        return;
    m_liveQueued = true;
    // The flag is checked again because extend or finish may call pushLive directly before this
    // runs; pushLive clears the flag, and the queued call then does nothing.
    QTimer::singleShot(0, this, [this] {
        if (m_liveQueued)
            pushLive();
    });
}

void SketchCanvas::pushLive() {
    m_liveQueued = false;
    // After finish there is no live stroke, and the upper layer is emptied.
    if (!m_live) {
        m_liveLayer->setStrokes({});
        return;
    }
    InkStroke live = *m_live;
    // A one-point stroke is shown as a dot by doubling its point in this copy only, so m_live
    // keeps its real last point for the duplicate check in extend.
    if (live.points.size() == 1)
        live.points.append(live.points.first());
    m_liveLayer->setStrokes({live});
}

void SketchCanvas::setTool(Tool tool) {
    m_tool = tool;
}

QByteArray SketchCanvas::drawingJson() const {
    return InkDrawing{m_strokes}.toJson();
}

// With a last value of 3: a value of 4 is remembered and undoes one step if there is one; a value
// of 0 is remembered and undoes nothing; 3 again is ignored.
void SketchCanvas::setUndoSignal(qint64 value) {
    if (value == m_lastUndoSignal)
        return;
    m_lastUndoSignal = value;
    if (value < 1 || !canUndo())
        return;
    undo();
}

void SketchCanvas::undo() {
    if (m_undo.isEmpty())
        return;
    // The current drawing becomes the redo step, and the newest undo step becomes the drawing;
    // redo mirrors this.
    m_redo.append(m_strokes);
    m_strokes = m_undo.takeLast();
    showStrokes();
    Q_EMIT historyChanged();
    saveLater();
}

void SketchCanvas::redo() {
    if (m_redo.isEmpty())
        return;
    m_undo.append(m_strokes);
    m_strokes = m_redo.takeLast();
    showStrokes();
    Q_EMIT historyChanged();
    saveLater();
}

// Posted, so that the embedder's state change that asked for the undo is complete first.
void SketchCanvas::saveLater() {
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            Q_EMIT self->drawingSaved(self->drawingJson());
    });
}

// before is the drawing prior to this step. Redo is cleared because a new step ends the old redo
// line. The save is emitted at once here, not posted as in undo and redo.
void SketchCanvas::commit(const QList<InkStroke>& before) {
    m_undo.append(before);
    m_redo.clear();
    Q_EMIT historyChanged();
    Q_EMIT drawingSaved(drawingJson());
}

void SketchCanvas::begin(const QPointF& point, bool erasing) {
    // An erase keeps a snapshot of the drawing in m_erasing, and every extend until finish erases
    // as well.
    if (erasing || m_tool == Tool::Eraser) {
        m_erasing = m_strokes;
        eraseAt(point);
        return;
    }
    // A drawing at its limits takes no more strokes.
    if (m_strokes.size() >= InkDrawing::maxStrokes || m_points + 2 > InkDrawing::maxTotalPoints)
        return;
    // The snapshot is the undo step for the whole line, even when extend splits the line into
    // several strokes.
    m_beforeStroke = m_strokes;
    const bool highlighter = m_tool == Tool::Highlighter;
    // The highlighter always uses its own yellow and width, whatever m_colorHex holds.
    m_live = InkStroke{{point},
                       highlighter ? highlighterWidth : penWidth,
                       highlighter ? QStringLiteral("#FFD60A") : m_colorHex,
                       highlighter};
    showLive();
}

void SketchCanvas::extend(const QPointF& point) {
    if (m_erasing) {
        eraseAt(point);
        return;
    }
    // No live stroke means none was begun, or begin refused one at the limits. A repeated point
    // adds nothing.
    if (!m_live || m_live->points.last() == point)
        return;
    // The live stroke's points count against the drawing's total before they are committed.
    if (m_points + m_live->points.size() >= InkDrawing::maxTotalPoints)
        return;
    if (m_live->points.size() >= InkDrawing::maxPointsPerStroke) {
        // A full stroke goes into the drawing and the line goes on as a new one from its end; the
        // whole line is still one step to undo.
        if (m_strokes.size() + 1 >= InkDrawing::maxStrokes)
            return;
        // The next stroke starts at the last point, so the line stays joined.
        InkStroke next{{m_live->points.last()}, m_live->width, m_live->colorHex, m_live->isHighlighter};
        m_strokes.append(*m_live);
        // m_points now counts the stroke just moved.
        showStrokes();
        m_live = std::move(next);
        // The live layer is updated in the same turn, so it no longer shows the points the ink
        // layer now holds.
        pushLive();
    }
    m_live->points.append(point);
    showLive();
}

void SketchCanvas::finish() {
    if (m_erasing) {
        const QList<InkStroke> before = *m_erasing;
        m_erasing.reset();
        // eraseAt only removes strokes, so a size change means something was erased; an erase that
        // hit nothing adds no undo step.
        if (before.size() != m_strokes.size())
            commit(before);
        return;
    }
    if (!m_live)
        return;
    InkStroke stroke = *m_live;
    m_live.reset();
    pushLive();
    if (stroke.points.size() == 1) // a tap leaves a dot
        stroke.points.append(stroke.points.first());
    m_strokes.append(stroke);
    showStrokes();
    // The drawing before the whole line is committed, so a line split into several strokes undoes
    // in one step.
    commit(m_beforeStroke);
    m_beforeStroke.clear();
}

namespace {

// Projects p onto segment ab, clamping to the ends; a zero-length segment gives the distance to a.
// For p=(1,1), a=(0,0), b=(2,0): t=0.5, the nearest point is (1,0), and the distance is 1.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + ab * t;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

} // namespace

// Removes every stroke that any segment brings within reach of the point. The last index pairs the
// last point with itself, so a stroke is also tested at its end point. A pen stroke of width 3 has
// a reach of 8 + 1.5 = 9.5.
bool SketchCanvas::eraseAt(const QPointF& point) {
    const qsizetype count = m_strokes.size();
    m_strokes.removeIf([&](const InkStroke& stroke) {
        const double reach = eraserRadius + stroke.width / 2;
        for (qsizetype i = 0; i < stroke.points.size(); ++i)
            if (distanceToSegment(point, stroke.points[i],
                                  stroke.points[std::min(i + 1, stroke.points.size() - 1)]) <= reach)
                return true;
        return false;
    });
    if (m_strokes.size() == count)
        return false;
    showStrokes();
    return true;
}

void SketchCanvas::mousePressEvent(QMouseEvent* event) {
    // Presses of other buttons go to QWidget and draw nothing.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    begin(event->position(), false);
}

void SketchCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        extend(event->position());
}

void SketchCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        finish();
}

void SketchCanvas::tabletEvent(QTabletEvent* event) {
    // Accepted, so that no synthesised mouse event draws the same stroke again.
    event->accept();
    switch (event->type()) {
    case QEvent::TabletPress:
        // The eraser end of a pen erases whatever tool is chosen.
        begin(event->position(), event->pointerType() == QPointingDevice::PointerType::Eraser);
        break;
    case QEvent::TabletMove:
        // Hover moves carry no buttons; they extend only a stroke or erase already under way.
        if (event->buttons() != Qt::NoButton || m_live || m_erasing)
            extend(event->position());
        break;
    case QEvent::TabletRelease:
        finish();
        break;
    default:
        break;
    }
}
