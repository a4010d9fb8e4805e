#include "pdf/InkPainter.h"

#include <QImage>
#include <QPainter>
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

} // namespace
