#include "InkPainter.h"

#include "pdf/ColorHex.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace InkPainter {

namespace {

constexpr double kMinStepSquared = 0.25 * 0.25;
// The smallest layer scale: below it a drawing would be a smear of a few pixels.
constexpr double kMinLayerScale = 1.0 / 64;

// One stroke's lines in the painter's coordinates, with what they are drawn with.
struct PreparedStroke {
    QColor color; // opaque: the alpha is in opacity
    double opacity = 1;
    double width = 0;
    bool highlighter = false;
    QList<QLineF> lines;
    QRectF bounds; // what the lines cover, caps included
};

// What drawing a line costs the rasterizer, roughly, in microseconds on a desktop (measured): a
// fixed part, a part linear in its length and width, and one that grows with the square of its
// length (device pixels).
constexpr double kFixedCost = 2;
constexpr double kCostPerWidth = 0.15;
constexpr double kCostPerLength = 0.2;
constexpr double kCostPerLengthSquared = 0.0003;

struct Prepared {
    QList<PreparedStroke> strokes;
    QRectF bounds;
    qsizetype lines = 0;
    double linearCost = 0;    // the lines' linear parts at full size
    double quadraticCost = 0; // and their quadratic parts

    // At full size, in microseconds.
    double cost() const { return double(lines) * kFixedCost + linearCost + quadraticCost; }
};

// Where the painter can show anything, in its own coordinates.
QRectF visibleArea(const QPainter& painter) {
    QRectF area = painter.window();
    if (painter.hasClipping())
        area &= painter.clipBoundingRect();
    return area;
}

// Which point of group `group` of `size` points is kept when only one in so many is drawn: one that
// changes from group to group, so that a pattern whose period divides the size (a zig-zag and an even
// size) is not reduced to one of its sides.
qsizetype chosenIn(qsizetype group, qsizetype size) {
    return qsizetype((quint64(group) * 0x9E3779B97F4A7C15ULL) >> 40) % size;
}

// Points closer than a quarter of a device pixel to the last one drawn add nothing to see but cost
// the rasterizer as much as any other: they are passed over (the last point always counts); with
// keepEvery above 1, only one point in so many counts. Lines that cannot reach the visible area are
// dropped. With keepLines false, only counts and costs: a drawing may have millions of points.
Prepared prepare(const QList<InkStroke>& strokes, const QTransform& toDevice, double widthScale,
                 const QRectF& visible, qsizetype keepEvery, bool keepLines) {
    Prepared all;
    for (const InkStroke& stroke : strokes) {
        if (stroke.points.size() < 2)
            continue;
        PreparedStroke prepared;
        prepared.color = colorFromHex(stroke.colorHex);
        prepared.highlighter = stroke.drawsAsHighlighter();
        // A highlighter's colour is always as translucent as highlighters are; a pen keeps its own alpha.
        prepared.opacity = prepared.highlighter ? highlighterAlpha : prepared.color.alphaF();
        prepared.color.setAlpha(255);
        prepared.width = stroke.width * widthScale;
        const double reach = prepared.width / 2 + 1;
        double left = visible.right();
        double right = visible.left();
        double top = visible.bottom();
        double bottom = visible.top();
        qsizetype lines = 0;
        QPointF last = toDevice.map(stroke.points.first());
        const qsizetype final = stroke.points.size() - 1;
        for (qsizetype i = 1; i <= final; ++i) {
            if (i < final && keepEvery > 1 && i % keepEvery != chosenIn(i / keepEvery, keepEvery))
                continue;
            const QPointF point = toDevice.map(stroke.points[i]);
            const double dx = point.x() - last.x();
            const double dy = point.y() - last.y();
            const double squared = dx * dx + dy * dy;
            if (i < final && squared < kMinStepSquared)
                continue;
            const double x0 = std::min(last.x(), point.x()) - reach;
            const double x1 = std::max(last.x(), point.x()) + reach;
            const double y0 = std::min(last.y(), point.y()) - reach;
            const double y1 = std::max(last.y(), point.y()) + reach;
            if (x1 > visible.left() && x0 < visible.right() && y1 > visible.top() && y0 < visible.bottom()) {
                if (keepLines)
                    prepared.lines.append(QLineF(last, point));
                ++lines;
                left = std::min(left, x0);
                right = std::max(right, x1);
                top = std::min(top, y0);
                bottom = std::max(bottom, y1);
                all.linearCost += kCostPerWidth * prepared.width + kCostPerLength * std::sqrt(squared);
                all.quadraticCost += kCostPerLengthSquared * squared;
            }
            last = point;
        }
        if (lines == 0)
            continue;
        prepared.bounds = QRectF(QPointF(left, top), QPointF(right, bottom)) & visible;
        if (prepared.bounds.isEmpty())
            continue;
        all.lines += lines;
        all.bounds |= prepared.bounds;
        all.strokes.append(std::move(prepared));
    }
    return all;
}

// Draws the lines one by one: a long path that crosses itself costs the stroker and the
// rasterizer far more than the sum of its pieces, and round caps meet as round joins would.
// Always opaque: translucent wide lines cost many times more, and would darken where they overlap.
void drawLines(QPainter& painter, const PreparedStroke& stroke) {
    painter.setPen(QPen(stroke.color, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QLineF& line : stroke.lines) {
        if (line.p1() == line.p2()) {
            // A line of no length (a tap) draws nothing, not even as a path: its round ends make a dot.
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(stroke.color);
            painter.drawEllipse(line.p1(), stroke.width / 2, stroke.width / 2);
            painter.restore();
        } else {
            painter.drawLine(line);
        }
    }
}

// A layer for `area` of the painter at `scale` of its device pixels, with a painter that draws in the
// painter's coordinates. At full scale the area grows to whole device pixels, so that the layer lies
// on the device pixel for pixel.
struct Layer {
    QImage image;
    QRectF area;

    Layer(const QPainter& painter, QRectF bounds, double scale) : area(bounds) {
        const QTransform device = painter.deviceTransform();
        QSize size;
        if (scale == 1 && device.type() <= QTransform::TxScale) {
            const QRect pixels = device.mapRect(area).toAlignedRect();
            area = device.inverted().mapRect(QRectF(pixels));
            size = pixels.size();
        } else {
            const double pixelsPerUnit = std::sqrt(std::abs(device.determinant())) * scale;
            size = QSize(int(std::ceil(area.width() * pixelsPerUnit)),
                         int(std::ceil(area.height() * pixelsPerUnit)));
        }
        image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }

    void draw(const PreparedStroke& stroke) {
        QPainter inLayer(&image);
        inLayer.setRenderHint(QPainter::Antialiasing);
        inLayer.setTransform(
            QTransform::fromScale(image.width() / area.width(), image.height() / area.height())
                .translate(-area.left(), -area.top()));
        drawLines(inLayer, stroke);
    }

    // Highlighters are multiplied with what lies below, pens laid over it.
    void layOver(QPainter& painter, bool highlighter, double opacity) const {
        painter.save();
        if (highlighter)
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.setOpacity(opacity);
        painter.drawImage(area, image);
        painter.restore();
    }
};

} // namespace

void paint(QPainter& painter, const QList<InkStroke>& strokes, const QTransform& toDevice,
           double widthScale) {
    const QRectF visible = visibleArea(painter);
    if (visible.isEmpty())
        return;
    // Counted first, without keeping a line, then kept as they will be drawn.
    Prepared drawing = prepare(strokes, toDevice, widthScale, visible, 1, false);
    if (drawing.strokes.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (drawing.cost() <= costBudget) {
        drawing = prepare(strokes, toDevice, widthScale, visible, 1, true);
        for (const PreparedStroke& stroke : drawing.strokes) {
            if (!stroke.highlighter && stroke.opacity == 1) {
                drawLines(painter, stroke);
                continue;
            }
            // Drawn opaque into a layer of its own, then laid over the page once, translucent.
            Layer layer(painter, stroke.bounds, 1);
            layer.draw(stroke);
            layer.layOver(painter, stroke.highlighter, stroke.opacity);
        }
        painter.restore();
        return;
    }
    // Too much to draw at full size within the budget: half of it goes to the lines' fixed cost, with
    // only every so many points drawn when there are too many; the other half to their size, in two
    // smaller layers, highlighters then pens (drawn opaque), laid over the page enlarged.
    const qsizetype keepEvery = qsizetype(std::ceil(double(drawing.lines) * kFixedCost / (costBudget / 2)));
    drawing = prepare(strokes, toDevice, widthScale, visible, std::max<qsizetype>(1, keepEvery), true);
    // The largest scale whose linear and quadratic parts fit in the other half.
    const double a = drawing.quadraticCost;
    const double b = drawing.linearCost;
    const double c = costBudget / 2;
    const double fits = a > 0 ? (std::sqrt(b * b + 4 * a * c) - b) / (2 * a) : b > 0 ? c / b : 1;
    const double scale = std::clamp(fits, kMinLayerScale, 1.0);
    for (const bool highlighters : {true, false}) {
        QRectF bounds;
        for (const PreparedStroke& stroke : drawing.strokes)
            if (stroke.highlighter == highlighters)
                bounds |= stroke.bounds;
        if (bounds.isEmpty())
            continue;
        Layer layer(painter, bounds, scale);
        for (const PreparedStroke& stroke : drawing.strokes)
            if (stroke.highlighter == highlighters)
                layer.draw(stroke);
        layer.layOver(painter, highlighters, highlighters ? highlighterAlpha : 1);
    }
    painter.restore();
}

double estimatedCost(const QList<InkStroke>& strokes, const QTransform& toDevice, double widthScale,
                     const QRectF& area) {
    return prepare(strokes, toDevice, widthScale, area, 1, false).cost();
}

} // namespace InkPainter
