// What painting ink costs the GUI thread on a letter page at x2 (1224 x 1584 pixels), with a wide pen
// (100 points, the widest a drawing keeps), for drawings whose lines cross themselves again and
// again: zig-zags from one side of the page to the other, up to the worst a drawing may hold
// (InkDrawing's limits: 20 strokes of 100,000 points). Each is measured beside its anchor in the same
// run, round by round: the same number of points as one simple stroke that never crosses itself (a
// gentle wave). "one path" is how strokes were painted before they were painted line by line.
// Reports medians, 90th percentiles and worst runs, and the machine's load.
// Then the page's ink layer (InkLayerView) holding the worst drawing, which it paints into an image on
// a pool thread: the GUI thread's time per paint of the page (the page and the layer drawn from its
// image), beside the same anchor painted directly, alternating, and how long the image took to come.
// Then the same for a drawn comment holding the worst drawing: its canvas (SketchCanvas, 640 x 480)
// and its preview on a card (DrawingPreview, 240 x 150), each beside the same drawing painted
// directly at that size (how both painted it before).
// Run from a Release build:
// QT_QPA_PLATFORM=offscreen ./ink_paint_bench [rounds]
#include "comments/SketchCanvas.h"
#include "comments/SketchPreview.h"
#include "notes/DrawingPreview.h"
#include "pdf/InkDrawing.h"
#include "pdf/InkLayerView.h"
#include "pdf/InkPainter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kZoom = 2;
constexpr double kWidth = 100;

QList<QPointF> zigZag(qsizetype count, double phase) {
    QList<QPointF> points;
    for (qsizetype i = 0; i < count; ++i)
        points.append({i % 2 ? 560.0 : 52.0, 40 + phase + 700 * double(i) / double(count)});
    return points;
}

QList<QPointF> wave(qsizetype count, double phase) {
    QList<QPointF> points;
    for (qsizetype i = 0; i < count; ++i) {
        const double t = double(i) / double(count);
        points.append({52 + 508 * t, 100 + phase * 30 + 20 * std::sin(t * 12)});
    }
    return points;
}

QList<InkStroke> strokes(qsizetype strokeCount, qsizetype points, bool crossing, bool highlighter = false) {
    QList<InkStroke> all;
    for (qsizetype i = 0; i < strokeCount; ++i)
        all.append(InkStroke{crossing ? zigZag(points, double(i)) : wave(points, double(i)), kWidth,
                             highlighter ? QStringLiteral("#FFD60A") : QStringLiteral("#1F4E9A"),
                             highlighter});
    return all;
}

void paintAsOnePath(QPainter& painter, const QList<InkStroke>& strokes, const QTransform& toDevice) {
    painter.setRenderHint(QPainter::Antialiasing);
    for (const InkStroke& stroke : strokes) {
        painter.setPen(
            QPen(QColor(stroke.colorHex), stroke.width * kZoom, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path(toDevice.map(stroke.points.first()));
        for (qsizetype i = 1; i < stroke.points.size(); ++i)
            path.lineTo(toDevice.map(stroke.points[i]));
        painter.drawPath(path);
    }
}

using Painter = std::function<void(QPainter&, const QList<InkStroke>&, const QTransform&)>;

double paintOnce(const Painter& paint, const QList<InkStroke>& drawing) {
    QImage page(1224, 1584, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QElapsedTimer timer;
    timer.start();
    {
        QPainter painter(&page);
        paint(painter, drawing, QTransform::fromScale(kZoom, kZoom));
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

QString load() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
}

struct Case {
    const char* name;
    Painter painter;
    QList<InkStroke> drawing;
    QList<InkStroke> anchor;
    int rounds;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const Painter now = [](QPainter& painter, const QList<InkStroke>& drawing, const QTransform& toDevice) {
        InkPainter::paint(painter, drawing, toDevice, kZoom);
    };
    const Painter before = paintAsOnePath;
    const qsizetype perStroke = InkDrawing::maxPointsPerStroke;
    const qsizetype strokeCount = InkDrawing::maxTotalPoints / perStroke;
    const std::vector<Case> cases{
        {"zig-zag 100 points, one path", before, strokes(1, 100, true), strokes(1, 100, false), rounds},
        {"zig-zag 100 points", now, strokes(1, 100, true), strokes(1, 100, false), rounds},
        {"zig-zag 1,000 points, one path", before, strokes(1, 1000, true), strokes(1, 1000, false), 2},
        {"zig-zag 1,000 points", now, strokes(1, 1000, true), strokes(1, 1000, false), rounds},
        {"highlighter zig-zag 1,000 points", now, strokes(1, 1000, true, true), strokes(1, 1000, false, true),
         rounds},
        {"zig-zag 100,000 points", now, strokes(1, perStroke, true), strokes(1, perStroke, false), rounds},
        {"worst drawing: 20 x 100,000 points", now, strokes(strokeCount, perStroke, true),
         strokes(1, strokeCount * perStroke, false), std::min(rounds, 5)},
    };
    std::printf("load before: %s\n", qPrintable(load()));
    std::printf("%-36s %10s %10s %10s | %-10s %10s %10s %10s | %8s\n", "case", "median ms", "p90 ms",
                "max ms", "anchor", "median ms", "p90 ms", "max ms", "ratio");
    for (const Case& c : cases) {
        std::vector<double> times;
        std::vector<double> anchors;
        // Anchor and case alternate, so that a change of load falls on both.
        for (int round = 0; round < c.rounds; ++round) {
            anchors.push_back(paintOnce(now, c.anchor));
            times.push_back(paintOnce(c.painter, c.drawing));
        }
        const double median = percentile(times, 0.5);
        const double anchorMedian = percentile(anchors, 0.5);
        std::printf("%-36s %10.1f %10.1f %10.1f | %-10s %10.1f %10.1f %10.1f | %8.2f\n", c.name, median,
                    percentile(times, 0.9), percentile(times, 1), "one wave", anchorMedian,
                    percentile(anchors, 0.9), percentile(anchors, 1), median / anchorMedian);
        std::fflush(stdout);
    }

    // The worst drawing on a page's ink layer, shown from its image.
    QWidget page;
    page.setAutoFillBackground(true);
    page.resize(612 * int(kZoom), 792 * int(kZoom));
    auto* layer = new InkLayerView(PageGeometry{}, &page);
    layer->setZoom(kZoom);
    layer->resize(page.size());
    const QList<InkStroke> worst = strokes(strokeCount, perStroke, true);
    const QList<InkStroke> anchor = strokes(1, strokeCount * perStroke, false);
    QImage target(page.size(), QImage::Format_ARGB32_Premultiplied);
    bool shown = false;
    QObject::connect(layer, &InkLayerView::imageShown, [&] { shown = true; });
    QElapsedTimer untilShown;
    untilShown.start();
    layer->setStrokes(worst);
    page.render(&target); // asks for the image
    while (!shown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double imageMs = double(untilShown.nsecsElapsed()) / 1e6;
    std::vector<double> paints;
    std::vector<double> anchors;
    for (int round = 0; round < 4 * rounds; ++round) {
        anchors.push_back(paintOnce(now, anchor));
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            page.render(&target);
            paints.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("\n%-36s %10s %10s %10s | %-10s %10s %10s %10s | %8s\n", "GUI thread per paint", "median ms",
                "p99 ms", "max ms", "anchor", "median ms", "p99 ms", "max ms", "ratio");
    const double median = percentile(paints, 0.5);
    const double anchorMedian = percentile(anchors, 0.5);
    std::printf("%-36s %10.2f %10.2f %10.2f | %-10s %10.1f %10.1f %10.1f | %8.4f\n",
                "worst drawing, from its image", median, percentile(paints, 0.99), percentile(paints, 1),
                "one wave", anchorMedian, percentile(anchors, 0.99), percentile(anchors, 1),
                median / anchorMedian);
    std::printf(
        "(%zu paints, %zu anchor paints; the image came %.0f ms after the drawing was set, painted on a "
        "pool thread)\n",
        paints.size(), anchors.size(), imageMs);

    // A drawn comment holding the worst drawing: its canvas and its preview on a card.
    const QByteArray worstJson = InkDrawing{worst}.toJson();
    const auto drawnComment = [&](const char* name, QWidget& root, QSize size,
                                  const std::function<void(QPainter&)>& paintedBefore) {
        root.setAutoFillBackground(true);
        root.resize(size);
        auto* commentLayer = root.findChild<InkLayerView*>();
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        bool arrived = false;
        QObject::connect(commentLayer, &InkLayerView::imageShown, [&] { arrived = true; });
        QElapsedTimer since;
        since.start();
        root.render(&picture); // asks for the image
        while (!arrived)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double cameMs = double(since.nsecsElapsed()) / 1e6;
        // The anchor: how the widget painted the drawing at each paint before.
        std::vector<double> own;
        std::vector<double> direct;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            QPainter painter(&picture);
            paintedBefore(painter);
            painter.end();
            direct.push_back(double(timer.nsecsElapsed()) / 1e6);
            for (int i = 0; i < 10; ++i) {
                timer.restart();
                root.render(&picture);
                own.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
        std::printf("%-36s %10.2f %10.2f %10.2f | %-10s %10.1f %10.1f %10.1f | %8.4f\n", name,
                    percentile(own, 0.5), percentile(own, 0.99), percentile(own, 1), "direct",
                    percentile(direct, 0.5), percentile(direct, 0.99), percentile(direct, 1),
                    percentile(own, 0.5) / percentile(direct, 0.5));
        std::printf("(%zu paints, %zu anchor paints; the image came %.0f ms after the widget was made)\n",
                    own.size(), direct.size(), cameMs);
        std::fflush(stdout);
    };
    SketchCanvas canvas(worstJson);
    drawnComment("comment canvas, worst drawing", canvas, QSize(640, 480),
                 [&](QPainter& painter) { InkPainter::paint(painter, worst, QTransform(), 1); });
    QWidget card;
    DrawingPreview* preview = DrawingPreview::make(worstJson, 150, &card);
    preview->setGeometry(0, 0, 240, 150);
    drawnComment("comment on a card, worst drawing", card, QSize(240, 150), [&](QPainter& painter) {
        painter.drawImage(0, 0, SketchPreview::render(worstJson, QSizeF(240, 150), 1));
    });

    std::printf("load after: %s\n", qPrintable(load()));
    return 0;
}
