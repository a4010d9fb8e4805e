#include "pdf/InkPainter.h"

#include "pdf/ColorHex.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A run of points from `from` to `to` in steps of `step`, both ends included.
QList<QPointF> steps(QPointF from, QPointF to, double step) {
    QList<QPointF> points;
    const QPointF delta = to - from;
    const int count = int(std::hypot(delta.x(), delta.y()) / step);
    for (int i = 0; i <= count; ++i)
        points.append(from + delta * (double(i) / count));
    return points;
}

struct ThinningCase {
    const char* name;
    QList<QPointF> points;
    QTransform toDevice;
    QList<QPoint> inked;
    QList<QPoint> blank;
};

// Points too close together to show are passed over when painting; what they add up to still shows.
TEST(InkPainter, PassesOverPointsTooCloseToShowButKeepsTheirShape) {
    const QList<ThinningCase> cases{
        // Steps of a tenth of a pixel turning a corner: measured from the last point drawn, the corner
        // stays; measured from the previous point, every step would be passed over and the stroke
        // would cut the corner.
        {"corner of tiny steps",
         steps({10, 10}, {60, 10}, 0.1) + steps({60, 10}, {60, 60}, 0.1),
         QTransform(),
         {{35, 10}, {60, 35}},
         {{35, 35}}},
        // Steps a tenth of a page point apart are whole pixels at a high zoom: the distance counts on
        // the device.
        {"corner magnified",
         {{1, 1}, {1.1, 1}, {1.1, 1.1}},
         QTransform::fromScale(500, 500),
         {{525, 500}, {550, 525}},
         {{525, 525}}},
    };
    for (const ThinningCase& c : cases) {
        QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        InkPainter::paint(painter, {InkStroke{c.points, 3, QStringLiteral("#000000"), false}}, c.toDevice, 1);
        painter.end();
        for (QPoint at : c.inked)
            EXPECT_LT(qGray(image.pixel(at)), 128) << c.name << " at " << at.x() << "," << at.y();
        for (QPoint at : c.blank)
            EXPECT_EQ(image.pixel(at), qRgb(255, 255, 255)) << c.name << " at " << at.x() << "," << at.y();
    }
}

// A page to draw on: white with grey bars, so that a highlighter's multiplying shows.
QImage page() {
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 20; y < 200; y += 30)
        painter.fillRect(QRect(10, y, 280, 12), QColor(90, 90, 90));
    return image;
}

// How a stroke was drawn before lines were drawn one by one: as one path, translucent when a
// highlighter.
void paintAsOnePath(QImage& image, const InkStroke& stroke, const QTransform& toDevice, double widthScale) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = colorFromHex(stroke.colorHex);
    if (stroke.drawsAsHighlighter()) {
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        color.setAlphaF(InkPainter::highlighterAlpha);
    }
    painter.setPen(QPen(color, stroke.width * widthScale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path(toDevice.map(stroke.points.first()));
    for (qsizetype i = 1; i < stroke.points.size(); ++i)
        path.lineTo(toDevice.map(stroke.points[i]));
    painter.drawPath(path);
}

QList<QPointF> arc(QPointF centre, double radius, double from, double to, int count) {
    QList<QPointF> points;
    for (int i = 0; i <= count; ++i) {
        const double angle = from + (to - from) * i / count;
        points.append(centre + radius * QPointF(std::cos(angle), std::sin(angle)));
    }
    return points;
}

// The largest difference of any channel between two images of one size, and how many pixels differ
// by more than `noticeable`.
std::pair<int, int> difference(const QImage& a, const QImage& b, int noticeable) {
    int largest = 0;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            largest = std::max(largest, d);
            count += d > noticeable ? 1 : 0;
        }
    }
    return {largest, count};
}

// Ordinary strokes look as they did when each was drawn as one path: the same pixels, but for some
// levels of anti-aliasing where one line's round end meets the next. A highlighter that crosses
// itself, or whose lines overlap at their ends, is no darker where they do.
TEST(InkPainter, DrawsOrdinaryStrokesAsOnePathWould) {
    const struct {
        const char* name;
        InkStroke stroke;
        QTransform toDevice;
        double widthScale;
    } cases[] = {
        {"pen curve",
         {arc({150, 100}, 70, 0.2, 4, 120), 3, QStringLiteral("#1F4E9A"), false},
         QTransform(),
         1},
        {"pen zoomed",
         {arc({75, 50}, 35, 3, 5.5, 60), 2, QStringLiteral("#C0392B"), false},
         QTransform::fromScale(2, 2),
         2},
        {"pen corner",
         {{{30, 30}, {250, 40}, {60, 170}}, 6, QStringLiteral("#000000"), false},
         QTransform(),
         1},
        {"highlighter line",
         {{{20, 26}, {120, 27}, {280, 26}}, 18, QStringLiteral("#FFD60A"), true},
         QTransform(),
         1},
        {"highlighter loop",
         {arc({150, 100}, 60, 0, 7.5, 200) + QList<QPointF>{{20, 180}}, 18, QStringLiteral("#FFD60A"), true},
         QTransform(),
         1},
    };
    for (const auto& c : cases) {
        QImage before = page();
        paintAsOnePath(before, c.stroke, c.toDevice, c.widthScale);
        QImage now = page();
        QPainter painter(&now);
        InkPainter::paint(painter, {c.stroke}, c.toDevice, c.widthScale);
        painter.end();
        // Anti-aliasing differs by up to a fifth where round ends overlap, and a little more at the
        // tip of a sharp corner; a stroke moved, missing or darkened where it overlaps differs by more
        // than that along its length.
        const auto [largest, noticeable] = difference(before, now, 52);
        EXPECT_LE(largest, 80) << c.name;
        EXPECT_LE(noticeable, 8) << c.name;
        if (qEnvironmentVariableIsSet("TAVRIN_INK_LOOK_DIR")) {
            const QString folder = qEnvironmentVariable("TAVRIN_INK_LOOK_DIR");
            before.save(folder + QStringLiteral("/%1-before.png").arg(QString::fromLatin1(c.name)));
            now.save(folder + QStringLiteral("/%1-now.png").arg(QString::fromLatin1(c.name)));
        }
    }
}

QList<QPointF> zigZag(double left, double right, int count) {
    QList<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append({i % 2 ? right : left, 100 + 600.0 * i / count});
    return points;
}

// Thousands of wide lines across the page, each crossing the others, would keep the window busy
// for minutes at full size: they are drawn smaller, blurred, but where they are and in their colours.
TEST(InkPainter, ADrawingTooCostlyAtFullSizeIsDrawnSmallerInTheSamePlace) {
    QImage image(1224, 1584, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    InkPainter::paint(painter,
                      {InkStroke{zigZag(100, 300, 5000), 100, QStringLiteral("#1F4E9A"), false},
                       InkStroke{zigZag(400, 550, 5000), 100, QStringLiteral("#FFD60A"), true}},
                      QTransform::fromScale(2, 2), 2);
    painter.end();
    const QColor pen = image.pixelColor(400, 800);
    EXPECT_LT(pen.red(), 80);
    EXPECT_GT(pen.blue(), 100);
    const QColor highlighter = image.pixelColor(950, 800);
    EXPECT_EQ(highlighter.red(), 255);
    EXPECT_NEAR(highlighter.blue(), 255 * 0.65 + 10 * 0.35, 8);
    for (QPoint blank : {QPoint(40, 800), QPoint(1222, 800), QPoint(600, 20), QPoint(600, 1570)})
        EXPECT_EQ(image.pixel(blank), qRgb(255, 255, 255)) << blank.x() << "," << blank.y();
}

// A tap is stored as a stroke of two equal points: it leaves a round dot as wide as the pen (as a
// path of no length it drew nothing).
TEST(InkPainter, ATapLeavesARoundDot) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    InkPainter::paint(painter, {InkStroke{{{25, 25}, {25, 25}}, 10, QStringLiteral("#000000"), false}},
                      QTransform::fromScale(2, 2), 2);
    painter.end();
    for (QPoint inked : {QPoint(50, 50), QPoint(43, 50), QPoint(50, 57), QPoint(55, 45)})
        EXPECT_EQ(image.pixel(inked), qRgb(0, 0, 0)) << inked.x() << "," << inked.y();
    for (QPoint blank : {QPoint(50, 38), QPoint(63, 50), QPoint(60, 60)})
        EXPECT_EQ(image.pixel(blank), qRgb(255, 255, 255)) << blank.x() << "," << blank.y();
}

} // namespace
